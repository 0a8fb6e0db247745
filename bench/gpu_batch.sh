#!/usr/bin/env bash
# The tree's whisper-cli on the same batch of generated audio with the GPU allowed and with the
# GPU refused (-ng, what the application passes when "Use GPU" is off), timed in alternating
# rounds, printed side by side with the ratio of wall times and whisper-cli's own encode times
# (the part of the work a graphics card takes over). First it says which device the GPU
# run takes, read from whisper-cli's own console: a hardware Vulkan device, none ("no GPU found":
# both runs are then on the processor), or no Vulkan backend in the build at all.
#
#   usage: bench/gpu_batch.sh [build tree] [files] [rounds]
#     build tree  a configured and built tree (default build/release)
#     files       audio files in the batch (default 4, 20 s each)
#     rounds      rounds per setting (default 3)
#   The model is the base benchmark model (bench-common.sh: written on first use; it encodes like
#   base and decodes one " la" per 30 s window, so a total is not a real model's time);
#   WHISPER_BENCH_MODEL=<kind or file> chooses another (base: the tree's real ggml-base.bin).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/release}
files=${2:-4}
rounds=${3:-3}
seconds=20

tool="$tree/bin/whisper/whisper-cli"
[ -x "$tool" ] || { echo "no whisper-cli in $tree: build the tree first (VELTRINO_WHISPER=ON)" >&2; exit 1; }

. bench/bench-common.sh
model=$(bench_model "$tree" bench-base) || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/audio" "$work/out"
for i in $(seq 1 "$files"); do
    # A glide and some noise: a different signal per file.
    sox -n -r 16000 -c 1 -b 16 "$work/audio/clip $i.wav" \
        synth "$seconds" sine $((200 + 50 * i))-$((900 + 70 * i)) synth "$seconds" pinknoise mix vol 0.5
done
args=(-m "$model" -l auto -ml 40 -sow -olrc -of "$work/out/temp")

# The device the GPU run takes, from the console of one run (which also warms the page cache).
# Nothing is forced: a user's GGML_VK_VISIBLE_DEVICES would be theirs to set, not the bench's.
first=$(ls "$work"/audio/*.wav | head -n 1)
if ! "$tool" "${args[@]}" -f "$first" >"$work/probe.log" 2>&1; then
    echo "whisper-cli failed with the GPU allowed; its console ends with:" >&2
    tail -n 15 "$work/probe.log" >&2
    exit 1
fi
"$tool" "${args[@]}" -ng -f "$first" >/dev/null 2>&1 || { echo "whisper-cli -ng failed" >&2; exit 1; }

echo "tool:  $tool"
echo "model: $model"
echo "       $(bench_model_label "$model")"
echo "batch: $files files x $seconds s, $rounds rounds, arguments: -l auto -ml 40 -sow -olrc"
if grep -q "using Vulkan" "$work/probe.log"; then
    echo "GPU:   $(grep -m1 "using Vulkan" "$work/probe.log")"
    grep "^ggml_vulkan: [0-9]* = " "$work/probe.log" | sed 's/^/       /'
    gpu_found=1
elif grep -q "^ggml_vulkan:" "$work/probe.log"; then
    echo "GPU:   no GPU found (whisper-cli has the Vulkan backend but no hardware device to use:"
    echo "       both settings run on the processor, so the ratio shows only the backend's overhead)"
    gpu_found=0
else
    echo "GPU:   no GPU found (this whisper-cli has no Vulkan backend: built without Vulkan or with"
    echo "       -DVELTRINO_WHISPER_GPU=OFF; both settings run on the processor)"
    gpu_found=0
fi

# One batch with one setting: appends "<label> <round> <file> <start> <end> <encode>" per file to
# $times, the encode time in seconds as whisper-cli reports it.
times="$work/times"
batch() {
    local label=$1 round=$2 f t0 t1
    local extra=()
    [ "$label" = cpu ] && extra=(-ng)
    for f in "$work"/audio/*.wav; do
        t0=$(date +%s.%N)
        "$tool" "${args[@]}" "${extra[@]}" -f "$f" >"$work/run.log" 2>&1 || { echo "whisper-cli ($label) failed on $f" >&2; exit 1; }
        t1=$(date +%s.%N)
        echo "$label $round $(basename "$f" .wav | tr ' ' _) $t0 $t1 $(bench_timing "$work/run.log" encode)" >>"$times"
    done
}

for r in $(seq 1 "$rounds"); do
    # Alternate the order so drift in machine load falls on both sides.
    if [ $((r % 2)) -eq 1 ]; then
        batch gpu "$r"; batch cpu "$r"
    else
        batch cpu "$r"; batch gpu "$r"
    fi
done

awk -v gpu_found="$gpu_found" '
    { t = $5 - $4; sum[$1, $2] += t; total[$1] += t; encode[$1] += $6
      key = $1 SUBSEP $3; if (!(key in best) || t < best[key]) best[key] = t
      rounds[$2] = 1; files[$3] = 1 }
    END {
        printf "%-6s %14s %14s\n", "round", "GPU on (s)", "-ng (s)"
        n = 0; for (r in rounds) n++
        for (r = 1; r <= n; r++) printf "%-6s %14.3f %14.3f\n", r, sum["gpu", r], sum["cpu", r]
        printf "%-6s %14.3f %14.3f\n", "total", total["gpu"], total["cpu"]
        for (f in files) { bg += best["gpu", f]; bc += best["cpu", f] }
        printf "%-6s %14.3f %14.3f\n", "best", bg, bc
        printf "%-6s %14.3f %14.3f   (encode time as whisper-cli reports it, all rounds)\n", "encode", encode["gpu"], encode["cpu"]
        printf "ratio GPU on / -ng: %.3f of total wall time, %.3f of best times", total["gpu"] / total["cpu"], bg / bc
        printf "%s\n", gpu_found ? "" : " (no GPU found: both on the processor)"
    }' "$times"
