#!/usr/bin/env bash
# Host speed: a plain `qpdf IN OUT` against `orvelle resave` (open through the host,
# acquire and release every page, atomic save) on a 10,000-page file, side by side.
#
# usage: bench/host/bench_resave.sh [BUILD_DIR] [PAGES] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/release}"
pages="${2:-10000}"
runs="${3:-5}"
orvelle="$build/bin/orvelle"
[ -x "$orvelle" ] || { echo "bench: no $orvelle (build the orvelle target first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_pages.py" "$work/in.pdf" "$pages"
# The same input in qpdf's own layout (object streams kept), as a stamped file would be.
qpdf "$work/in.pdf" "$work/input.pdf"

# One run: "wall cpu" seconds (cpu = user + system), through /usr/bin/time.
measure() {
    /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
    awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/time"
}

# The two commands run in turn, RUNS times each, so that a busy machine slows both
# alike; the best wall and CPU time of each are kept.
qwall=""; qcpu=""; owall=""; ocpu=""
for _ in $(seq "$runs"); do
    read -r w c <<<"$(measure qpdf "$work/input.pdf" "$work/out-qpdf.pdf")"
    if [ -z "$qwall" ] || [ "$(echo "$w < $qwall" | bc -l)" = 1 ]; then qwall=$w; fi
    if [ -z "$qcpu" ] || [ "$(echo "$c < $qcpu" | bc -l)" = 1 ]; then qcpu=$c; fi
    read -r w c <<<"$(measure "$orvelle" resave --acquire-pages --quiet "$work/input.pdf" -o "$work/out-orvelle.pdf")"
    if [ -z "$owall" ] || [ "$(echo "$w < $owall" | bc -l)" = 1 ]; then owall=$w; fi
    if [ -z "$ocpu" ] || [ "$(echo "$c < $ocpu" | bc -l)" = 1 ]; then ocpu=$c; fi
done
qpdf --check "$work/out-orvelle.pdf" >/dev/null
/usr/bin/time -o "$work/time" -f '%M' "$orvelle" resave --acquire-pages --quiet "$work/input.pdf" -o "$work/out-orvelle.pdf" >/dev/null 2>&1
mem=$(cat "$work/time")
printf 'pages: %s (best of %s runs each, interleaved)\n' "$pages" "$runs"
printf '                              wall      cpu\n'
printf 'qpdf IN OUT:                  %6.3f s  %6.3f s\n' "$qwall" "$qcpu"
printf 'orvelle resave (all pages):   %6.3f s  %6.3f s\n' "$owall" "$ocpu"
printf 'ratio orvelle/qpdf:           %6.2f    %6.2f   (target <= 1.30)\n' "$(echo "$owall / $qwall" | bc -l)" "$(echo "$ocpu / $qcpu" | bc -l)"
printf 'orvelle peak memory:          %s KB\n' "$mem"
exit 0
