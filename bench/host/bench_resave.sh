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

best() {  # best wall time in seconds of RUNS runs of the command
    local bestt=""
    for _ in $(seq "$runs"); do
        local s e t
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 1; }
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$bestt" ] || [ "$(echo "$t < $bestt" | bc -l)" = 1 ]; then bestt=$t; fi
    done
    printf '%.3f' "$bestt"
}

tq=$(best qpdf "$work/input.pdf" "$work/out-qpdf.pdf")
to=$(best "$orvelle" resave --acquire-pages --quiet "$work/input.pdf" -o "$work/out-orvelle.pdf")
qpdf --check "$work/out-orvelle.pdf" >/dev/null
ratio=$(echo "$to / $tq" | bc -l)
mem=""
if [ -x /usr/bin/time ]; then
    mem=$(/usr/bin/time -f '%M' "$orvelle" resave --acquire-pages --quiet "$work/input.pdf" -o "$work/out-orvelle.pdf" 2>&1 >/dev/null | tail -1)
fi
printf 'pages: %s (best of %s runs)\n' "$pages" "$runs"
printf 'qpdf IN OUT:                  %s s\n' "$tq"
printf 'orvelle resave (all pages):   %s s\n' "$to"
printf 'ratio orvelle/qpdf:           %.2f (target <= 1.30)\n' "$ratio"
[ -n "$mem" ] && printf 'orvelle peak memory:          %s KB\n' "$mem"
exit 0
