#!/usr/bin/env bash
# plothost against Ghostscript on the same random line drawing: for each
# colour system (0: 8-bit palette, 1: 32-bit RGB, 2: 1-bit) it plots on roll
# paper at 600 dpi and prints the median wall time of plothost and of
# Ghostscript (ppmraw at 600 dpi to a file), their ratio, plothost's peak
# memory as a multiple of the page image and the output sizes. The two
# programs run in turn, several times each.
#
# Usage: bash bench/plot_bench.sh [options] [BUILD_DIR]   (default build/native)
#   --runs N         runs of each program per figure (default 3)
#   --full           also 2k and 200k lines and A4 and A1 paper (the default
#                    set is 20k lines on A0)
#   --baseline DIR   a second build folder (for example a copy of an earlier
#                    bin/ folder's build) plotted in turn with the first; its
#                    figures are printed beside them
#   --gen PATH       the drawing generator (default: $GEN_DRAWING or
#                    /work/shared/bench/gen_drawing.py)
# Needs /usr/bin/time (Debian package time) and python3; Ghostscript is
# optional (bash scripts/setup.sh --bench installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
full=0
baseline=
gen=${GEN_DRAWING:-/work/shared/bench/gen_drawing.py}
build=build/native
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --full) full=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    --gen) gen=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done

find_plothost() {
  local dir=$1
  if [ -x "$dir/bin/plothost" ]; then realpath "$dir/bin/plothost"
  elif [ -x "$dir/plothost" ]; then realpath "$dir/plothost"
  else echo "plot_bench: no plothost in $dir (bin/plothost)" >&2; exit 1
  fi
}
plothost=$(find_plothost "$build")
base_plothost=
[ -n "$baseline" ] && base_plothost=$(find_plothost "$baseline")
[ -x /usr/bin/time ] || { echo "plot_bench: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
[ -f "$gen" ] || { echo "plot_bench: no drawing generator at $gen (--gen)" >&2; exit 1; }
gs=$(command -v gs || true)
[ -n "$gs" ] || echo "plot_bench: Ghostscript is not installed; its columns stay empty" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run: wall seconds and peak resident kilobytes into $work/last.
timed() {
  /usr/bin/time -f '%e %M' -o "$work/last" "$@" >"$work/log" 2>&1 || {
    echo "plot_bench: failed: $*" >&2
    cat "$work/log" >&2
    exit 1
  }
}

# The two plots' data from the first page header on; the job header names
# the module folder, which differs between two builds.
same_pages() {
  python3 -c 'import sys
a, b = (open(f, "rb").read() for f in sys.argv[1:3])
i, j = a.find(b"XPAG"), b.find(b"XPAG")
sys.exit(0 if i >= 0 and j >= 0 and a[i:] == b[j:] else 1)' "$1" "$2"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A private configuration per program and colour system: the build's
# bin/plothost.cfg is left alone.
configure() {
  local program=$1 config=$2 entry=$3 paper=$4
  "$program" --config "$config" set res_color_mem.entry "$entry" >/dev/null
  "$program" --config "$config" set media.size "${paper}_Roll_Paper_Portrait" >/dev/null
}

# Bytes per pixel of the page image in a colour system (as a fraction).
page_bytes() {
  local entry=$1 pixels=$2
  case "$entry" in
    0) echo "$pixels" ;;
    1) echo "$((pixels * 4))" ;;
    *) echo "$(((pixels + 7) / 8))" ;;
  esac
}

if [ "$full" = 1 ]; then
  sets=("2000 A0" "20000 A0" "200000 A0" "20000 A4" "20000 A1")
else
  sets=("20000 A0")
fi

header() {
  printf '%-6s %-4s %-3s | %9s %9s %6s %7s %6s %8s %8s' lines page cs plothost gs ratio "peak/pg" "+MiB" "prn MiB" \
    "ppm MiB"
  [ -n "$base_plothost" ] && printf ' | %9s %6s %7s %6s' before ratio "peak/pg" "+MiB"
  printf '\n'
}

header
for set in "${sets[@]}"; do
  read -r lines paper <<<"$set"
  prefix=$work/drawing-$lines-$paper
  python3 "$gen" 1 "$lines" "$paper" 600 "$prefix" >/dev/null
  for entry in 0 1 2; do
    configure "$plothost" "$work/now-$entry.cfg" "$entry" "$paper"
    [ -n "$base_plothost" ] && configure "$base_plothost" "$work/before-$entry.cfg" "$entry" "$paper"
    : >"$work/t-now"; : >"$work/t-gs"; : >"$work/t-before"
    : >"$work/m-now"; : >"$work/m-before"
    for ((r = 0; r < runs; r++)); do
      timed "$plothost" --config "$work/now-$entry.cfg" plot "$prefix.drw" -o "$work/now.prn"
      read -r t m <"$work/last"; echo "$t" >>"$work/t-now"; echo "$m" >>"$work/m-now"
      pixels=$(awk '/^plotted/ { for (i = 1; i <= NF; i++) if ($i == "x") print $(i - 1) * $(i + 1) }' "$work/log")
      if [ -n "$base_plothost" ]; then
        timed "$base_plothost" --config "$work/before-$entry.cfg" plot "$prefix.drw" -o "$work/before.prn"
        read -r t m <"$work/last"; echo "$t" >>"$work/t-before"; echo "$m" >>"$work/m-before"
        same_pages "$work/now.prn" "$work/before.prn" || echo "plot_bench: the printer data differ from the baseline's" >&2
      fi
      if [ -n "$gs" ]; then
        timed "$gs" -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r600 -sOutputFile="$work/gs.ppm" "$prefix.ps"
        read -r t m <"$work/last"; echo "$t" >>"$work/t-gs"
      fi
    done
    image=$(page_bytes "$entry" "$pixels")
    # Peak over the page image: as a multiple, and the rest in MiB.
    over() { awk -v p="$1" -v i="$image" 'BEGIN { printf "%.2f %+.0f", p * 1024 / i, (p * 1024 - i) / 1048576 }'; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
    now=$(median <"$work/t-now")
    read -r mult extra <<<"$(over "$(sort -g "$work/m-now" | tail -1)")"
    prn=$(stat -c %s "$work/now.prn" | awk '{ printf "%.1f", $1 / 1048576 }')
    gs_t=- r=- ppm=-
    if [ -n "$gs" ]; then
      gs_t=$(median <"$work/t-gs")
      r=$(ratio "$now" "$gs_t")
      ppm=$(stat -c %s "$work/gs.ppm" | awk '{ printf "%.1f", $1 / 1048576 }')
    fi
    printf '%-6s %-4s %-3s | %9.2f %9s %6s %7s %6s %8s %8s' "$lines" "$paper" "$entry" "$now" "$gs_t" "$r" "$mult" \
      "$extra" "$prn" "$ppm"
    if [ -n "$base_plothost" ]; then
      before=$(median <"$work/t-before")
      read -r bmult bextra <<<"$(over "$(sort -g "$work/m-before" | tail -1)")"
      br=-
      [ -n "$gs" ] && br=$(ratio "$before" "$gs_t")
      printf ' | %9.2f %6s %7s %6s' "$before" "$br" "$bmult" "$bextra"
    fi
    printf '\n'
  done
done
echo "times: median wall seconds of $runs runs; ratio: plothost / Ghostscript; peak/pg: plothost's peak"
echo "resident memory over its page image, +MiB: the peak less the page image; prn: plothost's printer data;"
echo "ppm: Ghostscript's page. 'before': the --baseline build, run in turn with this one."
