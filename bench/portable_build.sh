#!/usr/bin/env bash
# The package's portable whisper-cli (every x86-64 processor: loadable backends, the best processor
# variant chosen at start) against the development trees' native one (built for this processor,
# static): the same batch of generated audio and the same arguments as the application passes,
# timed in alternating rounds. Prints the wall time of each batch and whisper-cli's own encode time
# apart from its total, side by side, the ratios (goal: portable within 5 % of native), the size
# of each "whisper" folder and of the package.
#
#   usage: bench/portable_build.sh [native tree] [portable tree] [files] [seconds] [rounds]
#     native tree    a built tree with the native whisper-cli (default build/release)
#     portable tree  a built tree configured with -DVELTRINO_WHISPER_PORTABLE=ON (default
#                    build/package, which tools/package-deb.sh makes)
#     files          audio files in the batch (default 4), each of the given seconds (default 60)
#     rounds         rounds per build (default 3)
#   The model is made for the run by ../shared/tools/make-bench-model.py from the tensor-less test
#   model: real "base" shapes with rigged weights, so encoding costs what it costs with the real
#   base model (decoding is a floor). WHISPER_BENCH_MODEL=<file> uses another model instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench-common.sh

native_tree=${1:-build/release}
portable_tree=${2:-build/package}
files=${3:-4}
seconds=${4:-60}
rounds=${5:-3}

native="$native_tree/bin/whisper/whisper-cli"
portable="$portable_tree/bin/whisper/whisper-cli"
[ -x "$native" ] || { echo "no whisper-cli in $native_tree: build that tree first" >&2; exit 1; }
[ -x "$portable" ] || { echo "no whisper-cli in $portable_tree: run tools/package-deb.sh" >&2; exit 1; }
ls "$portable_tree"/bin/whisper/libggml-cpu-*.so >/dev/null 2>&1 ||
    { echo "$portable_tree has no loadable processor backends: not a portable build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/audio" "$work/out"

model=${WHISPER_BENCH_MODEL:-}
if [ -z "$model" ]; then
    # ../shared beside the checkout (or beside a folder above it, for a worktree).
    shared="" d=$PWD
    while [ "$d" != / ] && [ -z "$shared" ]; do
        d=$(dirname "$d")
        [ -f "$d/shared/tools/make-bench-model.py" ] && shared=$d/shared
    done
    tools=$shared/tools/make-bench-model.py
    tiny=$shared/testdata/for-tests-ggml-tiny.bin
    [ -n "$shared" ] && [ -f "$tiny" ] ||
        { echo "need ../shared/tools/make-bench-model.py and ../shared/testdata/for-tests-ggml-tiny.bin (or WHISPER_BENCH_MODEL)" >&2; exit 1; }
    model="$work/bench-base.bin"
    # Debian's python3, which has python3-numpy (tools/deps.sh), whatever else is first on the path.
    "$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)" "$tools" "$tiny" base "$model" >/dev/null
fi

bench_clips "$work/audio" "$files" "$seconds"

# One batch with one binary: appends "<label> <round> <file> <wall s> <encode ms> <total ms>" per
# file to $times. The encode and total times are whisper-cli's own (whisper_print_timings).
times="$work/times"
batch() {
    local label=$1 tool=$2 round=$3 f t0 t1 log="$work/log"
    for f in "$work"/audio/*.wav; do
        t0=$(date +%s.%N)
        "$tool" -m "$model" -f "$f" -l auto -ml 40 -sow -olrc -of "$work/out/temp" >"$log" 2>&1 ||
            { cat "$log" >&2; echo "$tool failed on $f" >&2; exit 1; }
        t1=$(date +%s.%N)
        local encode total
        encode=$(sed -n 's/.*encode time = *\([0-9.]*\) ms.*/\1/p' "$log" | tail -n 1)
        total=$(sed -n 's/.*total time = *\([0-9.]*\) ms.*/\1/p' "$log" | tail -n 1)
        echo "$label $round $(basename "$f" .wav | tr ' ' _) $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') ${encode:-0} ${total:-0}" >>"$times"
    done
}
system_info() { "$1" -m "$model" -f "$work/audio/clip 1.wav" -l en -d 1000 -of "$work/out/info" 2>&1 |
    grep -m1 '^system_info' | sed 's/^system_info: //'; }

echo "model:    $model ($(du -h "$model" | cut -f1))"
echo "batch:    $files files x $seconds s, $rounds rounds, arguments: -l auto -ml 40 -sow -olrc"
echo "native:   $native"
echo "          $(system_info "$native")"
echo "portable: $portable"
echo "          $(system_info "$portable")"
batch warm "$native" 0
batch warm "$portable" 0
bench_alternate native "$native" portable "$portable" "$rounds"

awk '
    $1 == "warm" { next }
    { wall[$1, $2] += $4; enc[$1, $2] += $5 / 1000; tot[$1, $2] += $6 / 1000
      W[$1] += $4; E[$1] += $5 / 1000; T[$1] += $6 / 1000
      key = $1 SUBSEP $3; if (!(key in best) || $5 < best[key]) best[key] = $5 / 1000
      rounds[$2] = 1; names[$3] = 1 }
    END {
        printf "%-6s %10s %10s %10s   %10s %10s %10s\n", "", "native", "", "", "portable", "", ""
        printf "%-6s %10s %10s %10s   %10s %10s %10s\n", "round", "wall s", "encode s", "total s",
               "wall s", "encode s", "total s"
        n = 0; for (r in rounds) n++
        for (r = 1; r <= n; r++)
            printf "%-6d %10.2f %10.2f %10.2f   %10.2f %10.2f %10.2f\n", r,
                   wall["native", r], enc["native", r], tot["native", r],
                   wall["portable", r], enc["portable", r], tot["portable", r]
        printf "%-6s %10.2f %10.2f %10.2f   %10.2f %10.2f %10.2f\n", "sum",
               W["native"], E["native"], T["native"], W["portable"], E["portable"], T["portable"]
        for (f in names) { bn += best["native", f]; bp += best["portable", f] }
        printf "ratio portable/native: wall %.3f, encode %.3f, total %.3f, best encodes %.3f (goal <= 1.05)\n",
               W["portable"] / W["native"], E["portable"] / E["native"],
               T["portable"] / T["native"], bp / bn
    }' "$times"

echo
echo "whisper folder, native:   $(du -sh --apparent-size "$native_tree/bin/whisper" | cut -f1) (whisper-cli $(du -h --apparent-size "$native" | cut -f1))"
echo "whisper folder, portable: $(du -sh --apparent-size "$portable_tree/bin/whisper" | cut -f1) (whisper-cli and $(ls "$portable_tree"/bin/whisper/*.so* | wc -l) libraries and backends)"
deb=$(ls -t build/veltrino_*.deb 2>/dev/null | head -n 1 || true)
if [ -n "$deb" ]; then
    echo "package:                  $(du -h --apparent-size "$deb" | cut -f1) ($deb, installed $(dpkg-deb -f "$deb" Installed-Size) KiB)"
fi
