#!/usr/bin/env bash
# plothost against Ghostscript on the same random drawings: for each
# colour system (0: 8-bit palette, 1: 32-bit RGB, 2: 1-bit) it plots on roll
# paper at 600 dpi and prints the median wall time of plothost and of
# Ghostscript (ppmraw at 600 dpi to /dev/null, so that its time is the
# rendering), their ratio, plothost's peak memory over its page image and
# the size of its printer data. The two programs run in turn, several times
# each. Two kinds of drawing: random lines (with a few filled triangles),
# and a few thousand filled convex polygons of 3 to 64 corners, from a few
# dots to several thousand across, covering the page forty times over.
#
# Usage: bash bench/plot_bench.sh [options] [BUILD_DIR]   (default build/native)
#   --runs N         runs of each program per figure (default 4; an even
#                    count lets the two builds go first equally often)
#   --kind K         lines, fill or both (default both)
#   --full           also 2k and 200k lines, and both kinds on A4 and A1
#                    paper (the default set is 20k lines and the fill on A0)
#   --baseline DIR   a second build folder (for example a copy of an earlier
#                    bin/ folder's build) plotted in turn with the first, the
#                    two taking turns at going first; its figures are printed
#                    beside them, and whether its printer data are the same
#   --gen PATH       the line drawing's generator (default: $GEN_DRAWING or
#                    /work/shared/bench/gen_drawing.py)
#   --fill-gen PATH  the fill drawing's generator (default:
#                    bench/gen_fill_drawing.py)
# Needs /usr/bin/time (Debian package time) and python3; Ghostscript is
# optional (bash scripts/setup.sh --bench installs both).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=4
full=0
kind=both
baseline=
gen=${GEN_DRAWING:-/work/shared/bench/gen_drawing.py}
fill_gen=bench/gen_fill_drawing.py
build=build/native
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --full) full=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    --gen) gen=$2; shift 2 ;;
    --fill-gen) fill_gen=$2; shift 2 ;;
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
case "$kind" in
  lines|fill|both) ;;
  *) echo "plot_bench: --kind takes lines, fill or both" >&2; exit 1 ;;
esac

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
command -v python3 >/dev/null || { echo "plot_bench: python3 is missing" >&2; exit 1; }
[ "$kind" = fill ] || [ -f "$gen" ] || { echo "plot_bench: no line drawing generator at $gen (--gen)" >&2; exit 1; }
[ "$kind" = lines ] || [ -f "$fill_gen" ] || {
  echo "plot_bench: no fill drawing generator at $fill_gen (--fill-gen)" >&2
  exit 1
}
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
  "$program" --config "$config" set res_color_mem.resolution 600 >/dev/null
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

# Drawing sets: kind, size (lines, or pages of fill) and paper.
sets=()
if [ "$kind" != fill ]; then
  if [ "$full" = 1 ]; then
    sets+=("lines 2000 A0" "lines 20000 A0" "lines 200000 A0" "lines 20000 A4" "lines 20000 A1")
  else
    sets+=("lines 20000 A0")
  fi
fi
if [ "$kind" != lines ]; then
  sets+=("fill 40 A0")
  [ "$full" = 1 ] && sets+=("fill 40 A4" "fill 40 A1")
fi

header() {
  printf '%-12s %-4s %-3s | %9s %9s %6s %7s %6s %8s' drawing page cs plothost gs ratio "peak/pg" "+MiB" "prn MiB"
  [ -n "$base_plothost" ] && printf ' | %9s %6s %7s %6s %4s' before ratio "peak/pg" "+MiB" same
  printf '\n'
}

header
for set in "${sets[@]}"; do
  read -r what size paper <<<"$set"
  prefix=$work/$what-$size-$paper
  if [ "$what" = lines ]; then
    python3 "$gen" 1 "$size" "$paper" 600 "$prefix" >/dev/null
    label="lines ${size}"
  else
    python3 "$fill_gen" 1 "$paper" 600 "$prefix" "$size" >/dev/null
    label="fill ${size}x"
  fi
  for entry in 0 1 2; do
    configure "$plothost" "$work/now-$entry.cfg" "$entry" "$paper"
    [ -n "$base_plothost" ] && configure "$base_plothost" "$work/before-$entry.cfg" "$entry" "$paper"
    : >"$work/t-now"; : >"$work/t-gs"; : >"$work/t-before"
    : >"$work/m-now"; : >"$work/m-before"
    same=yes
    for ((r = 0; r < runs; r++)); do
      # The two builds take turns at going first: a plot right after
      # another one gets the memory that one just gave back, which the
      # system hands out faster than memory it has not touched for a while.
      order="now before"
      [ -n "$base_plothost" ] && [ $((r % 2)) = 1 ] && order="before now"
      for who in $order; do
        if [ "$who" = now ]; then
          timed "$plothost" --config "$work/now-$entry.cfg" plot "$prefix.drw" -o "$work/now.prn"
          read -r t m <"$work/last"; echo "$t" >>"$work/t-now"; echo "$m" >>"$work/m-now"
          pixels=$(awk '/^plotted/ { for (i = 1; i <= NF; i++) if ($i == "x") print $(i - 1) * $(i + 1) }' "$work/log")
        elif [ -n "$base_plothost" ]; then
          timed "$base_plothost" --config "$work/before-$entry.cfg" plot "$prefix.drw" -o "$work/before.prn"
          read -r t m <"$work/last"; echo "$t" >>"$work/t-before"; echo "$m" >>"$work/m-before"
        fi
      done
      [ -n "$base_plothost" ] && { same_pages "$work/now.prn" "$work/before.prn" || same=no; }
      if [ -n "$gs" ]; then
        timed "$gs" -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r600 -sOutputFile=/dev/null "$prefix.ps"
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
    gs_t=- r=-
    if [ -n "$gs" ]; then
      gs_t=$(median <"$work/t-gs" | awk '{ printf "%.2f", $1 }')
      r=$(ratio "$now" "$gs_t")
    fi
    printf '%-12s %-4s %-3s | %9.2f %9s %6s %7s %6s %8s' "$label" "$paper" "$entry" "$now" "$gs_t" "$r" "$mult" \
      "$extra" "$prn"
    if [ -n "$base_plothost" ]; then
      before=$(median <"$work/t-before")
      read -r bmult bextra <<<"$(over "$(sort -g "$work/m-before" | tail -1)")"
      br=-
      [ -n "$gs" ] && br=$(ratio "$before" "$gs_t")
      printf ' | %9.2f %6s %7s %6s %4s' "$before" "$br" "$bmult" "$bextra" "$same"
    fi
    printf '\n'
  done
done
echo "times: median wall seconds of $runs runs; ratio: plothost / Ghostscript (writing its page to /dev/null);"
echo "peak/pg: plothost's peak resident memory over its page image, +MiB: the peak less the page image;"
echo "prn: plothost's printer data. 'before': the --baseline build, run in turn with this one; same: its"
echo "printer data (from the first page on) are the same in every run."
