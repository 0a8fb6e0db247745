#!/usr/bin/env bash
# What voice-activity detection saves: whisper-cli on a 5-minute file that holds 30 s of speech in
# silence, once as the application runs it and once with `--vad -vm ggml-silero-vad.bin`. Prints
# both wall times side by side with their ratio (vad / plain; under 0.35 is the goal) and the speech
# segments the detector found, on the file's timeline, beside the stretches that were spoken.
#
#   usage: bench/vad_skip.sh [build tree] [rounds]
#     build tree  a configured and built tree with whisper-cli and its VAD model (default
#                 build/release)
#     rounds      runs of each, alternating (default 1); with more, the best of each is compared
#   WHISPER_BENCH_MODEL=<file> chooses the speech model; otherwise the tensor-less test model from
#   the shared test data (it recognises no words, so the run yields no cues: the VAD segments are
#   what the recognizer maps its cue times back through).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/release}
rounds=${2:-1}
tool="$tree/bin/whisper/whisper-cli"
vad_model="$tree/bin/whisper/ggml-silero-vad.bin"
fail() { echo "$*" >&2; exit 1; }
[ -x "$tool" ] || fail "no whisper-cli in $tree: build the tree first (VELTRINO_WHISPER=ON)"
[ -s "$vad_model" ] || fail "no ggml-silero-vad.bin in $tree/bin/whisper: build the tree first"
for program in espeak-ng sox; do
    command -v "$program" >/dev/null || fail "$program is needed (tools/deps.sh)"
done

. bench/bench-common.sh
model=$(bench_model "$tree") || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three spoken stretches of 10 s each, at fixed places in 300 s of silence.
total=300
starts=(40 150 250)
# Each text speaks for more than 10 s; the stretch is cut to 10 s.
texts=(
    "The morning train left the station on time, and the passengers settled into their seats with coffee and newspapers while the fields rolled past the windows. Somewhere near the coast the conductor walked through the carriages and checked every ticket twice."
    "A small boat drifted across the quiet harbour as the fishermen mended their nets and talked about the weather, the price of fuel and the coming season. Gulls circled above the pier and waited for the first crates of the catch."
    "In the old library the shelves reached the ceiling, and a ladder on brass rails let the readers climb to the books that nobody had opened for years. The librarian kept a list of every visitor in a green notebook on her desk."
)
parts=()
spoken=()
previous_end=0
for i in "${!starts[@]}"; do
    espeak-ng -w "$work/raw$i.wav" "${texts[$i]}"
    # 16 kHz mono with espeak's own leading and trailing quiet cut, then made exactly 10 s long;
    # the spoken stretch is what is left of the speech in those 10 s.
    sox "$work/raw$i.wav" -r 16000 -c 1 -b 16 "$work/trimmed$i.wav" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    sox "$work/trimmed$i.wav" "$work/padded$i.wav" pad 0 10
    sox "$work/padded$i.wav" "$work/speech$i.wav" trim 0 10
    spoken+=("${starts[$i]} $(awk -v s="${starts[$i]}" -v l="$(soxi -D "$work/trimmed$i.wav")" \
        'BEGIN { printf "%.2f", s + (l > 10 ? 10 : l) }')")
    gap=$(( starts[i] - previous_end ))
    sox -n -r 16000 -c 1 -b 16 "$work/gap$i.wav" trim 0 "$gap"
    parts+=("$work/gap$i.wav" "$work/speech$i.wav")
    previous_end=$(( starts[i] + 10 ))
done
sox -n -r 16000 -c 1 -b 16 "$work/tail.wav" trim 0 $(( total - previous_end ))
audio="$work/five minutes.wav"
sox "${parts[@]}" "$work/tail.wav" "$audio"

# The arguments the application passes (its thread count is the usable cores, at most 4), then
# the same with the detector.
cores=$(nproc)
threads=$(( cores < 4 ? cores : 4 ))
arguments=(-l auto -t "$threads" -ml 40 -sow -olrc)
# Prints "<wall> <cpu>" in seconds; the processor time (user + system) is shown beside the wall
# time because on a shared machine the wall time also measures the neighbours.
run() {
    local log=$1; shift
    local TIMEFORMAT='%R %U %S'
    { time "$tool" -m "$model" -f "$audio" "${arguments[@]}" -of "$work/out" "$@" >"$log" 2>&1; } \
        2>"$work/time" || { echo "whisper-cli failed; its output:" >&2; cat "$log" >&2; exit 1; }
    awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/time"
}
min() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

echo "model:     $model"
echo "vad model: $vad_model"
stretches=$(for s in "${starts[@]}"; do printf ' %s-%s s' "$s" $((s + 10)); done)
echo "audio:     ${total} s, speech at$stretches"
echo "arguments: ${arguments[*]}   (vad: + --vad -vm ggml-silero-vad.bin)"
echo "machine:   $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-8s %14s %14s %14s %14s\n' "round" "plain wall (s)" "vad wall (s)" "plain cpu (s)" \
    "vad cpu (s)"
best_pw="" best_vw="" best_pc="" best_vc=""
for r in $(seq 1 "$rounds"); do
    # Alternate the order so drift in machine load falls on both sides.
    if [ $((r % 2)) -eq 1 ]; then
        read -r pw pc <<<"$(run "$work/plain.log")"
        read -r vw vc <<<"$(run "$work/vad.log" --vad -vm "$vad_model")"
    else
        read -r vw vc <<<"$(run "$work/vad.log" --vad -vm "$vad_model")"
        read -r pw pc <<<"$(run "$work/plain.log")"
    fi
    printf '%-8s %14s %14s %14s %14s\n' "$r" "$pw" "$vw" "$pc" "$vc"
    best_pw=$(min "$pw" "$best_pw"); best_vw=$(min "$vw" "$best_vw")
    best_pc=$(min "$pc" "$best_pc"); best_vc=$(min "$vc" "$best_vc")
done
if [ "$rounds" -gt 1 ]; then
    printf '%-8s %14s %14s %14s %14s\n' "best" "$best_pw" "$best_vw" "$best_pc" "$best_vc"
fi
awk -v pw="$best_pw" -v vw="$best_vw" -v pc="$best_pc" -v vc="$best_vc" \
    'BEGIN { printf "ratio vad/plain: %.3f of wall time (goal < 0.35), %.3f of processor time\n",
             vw / pw, vc / pc }'
# Where the vad run's time goes: the detector's own pass, then what is left of the audio.
grep -h -e 'whisper_vad_detect_speech_no_reset: vad time' -e 'whisper_vad: Reduced audio' \
    "$work/vad.log" | sed 's/^[a-z_]*: /  /' || true

echo
echo "speech segments found (file timeline, s) beside the spoken stretches:"
printf '  %-8s %9s %9s   %s\n' "segment" "start" "end" "spoken"
# whisper.cpp prints each segment in seconds: "VAD segment N: start = S, end = E (duration: D)".
sed -n 's/.*VAD segment \([0-9]*\): start = \([0-9.]*\), end = \([0-9.]*\).*/\1 \2 \3/p' "$work/vad.log" |
    while read -r n s e; do
        match="(in silence)"
        for stretch in "${spoken[@]}"; do
            read -r a b <<<"$stretch"
            if awk -v s="$s" -v e="$e" -v a="$a" -v b="$b" 'BEGIN { exit !(s < b + 0.3 && e > a - 0.3) }'; then
                match="$a - $b"
            fi
        done
        printf '  %-8s %9s %9s   %s\n' "$n" "$s" "$e" "$match"
    done
