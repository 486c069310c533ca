#!/usr/bin/env bash
# End-to-end figures: plothost plots a line drawing on A0 roll paper at
# 600 dpi in each colour system (8-bit palette, 32-bit RGB, 1-bit) and this
# prints the wall time and the peak memory of the whole process.
# Usage: bash bench/plot_a0.sh [BUILD_DIR]   (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
[ -x "$build/bin/plothost" ] || { echo "plot_a0: $build/bin/plothost is not built" >&2; exit 1; }
plothost=$(realpath "$build/bin/plothost")
[ -x /usr/bin/time ] || { echo "plot_a0: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A0 portrait at 600 dpi: the printable area is 835.074 x 1183.074 mm, about
# 19726 x 27946 dots. A frame, a 500-dot grid and two diagonals, 4 dots wide.
awk 'BEGIN {
  w = 19700; h = 27900
  print "# A0 line drawing at 600 dpi"
  print "color 0 0 0"
  printf "line 0 0 %d 0 4\nline %d 0 %d %d 4\nline %d %d 0 %d 4\nline 0 %d 0 0 4\n", w, w, w, h, w, h, h, h
  for (x = 500; x < w; x += 500) printf "line %d 0 %d %d 4\n", x, x, h
  print "color 200 30 30"
  for (y = 500; y < h; y += 500) printf "line 0 %d %d %d 4\n", y, w, y
  print "color 20 60 220"
  printf "line 0 0 %d %d 4\nline 0 %d %d 0 4\n", w, h, h, w
}' > "$work/a0.drw"

printf '%-14s %12s %14s %14s\n' "colour system" "wall (s)" "peak RSS (MB)" "output (MB)"
for entry in 0 1 2; do
  config=$work/plothost-$entry.cfg
  "$plothost" --config "$config" set res_color_mem.entry "$entry" >/dev/null
  "$plothost" --config "$config" set media.size A0_Roll_Paper_Portrait >/dev/null
  (cd "$work" && /usr/bin/time -v -o "$work/time-$entry" \
      "$plothost" --config "$config" plot a0.drw -o "a0-$entry.prn" >"$work/log-$entry" 2>&1) || {
    echo "plot_a0: the plot in colour system $entry failed:" >&2
    cat "$work/log-$entry" >&2
    exit 1
  }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time-$entry")
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time-$entry")
  out=$(stat -c %s "$work/a0-$entry.prn" | awk '{ printf "%.1f", $1 / 1048576 }')
  printf '%-14s %12.2f %14s %14s\n' "$entry" "$wall" "$rss" "$out"
  grep '^plotted' "$work/log-$entry" | sed 's/^/  /'
done
