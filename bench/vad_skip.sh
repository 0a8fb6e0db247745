#!/usr/bin/env bash
# What voice-activity detection saves: whisper-cli on a 5-minute file that holds 30 s of speech in
# silence, once as the application runs it and once with `--vad -vm ggml-silero-vad.bin`, in
# alternating order. First with nothing else added to the machine, then with one busy process
# beside the runs (on two cores: the other core kept busy). Prints every round side by side: both
# wall times and their ratio (vad / plain; targets: every idle round at most 0.35, every loaded
# round at most 0.5), both encode times, the detector's own time (target: under 2 s for the
# 5 minutes) and both processor times; then the speech segments the detector found, on the file's
# timeline, beside the stretches that were spoken.
#
#   usage: bench/vad_skip.sh [build tree] [rounds]
#     build tree  a configured and built tree with whisper-cli and its VAD model (default
#                 build/release)
#     rounds      rounds of each phase, idle and loaded (default 5); 0 loaded rounds with
#                 VAD_SKIP_LOADED=0
#   The speech model is the base benchmark model (bench-common.sh: written on first use; it
#   encodes like base and decodes one " la" per 30 s window, so a total is not a real model's
#   time); WHISPER_BENCH_MODEL=<kind or file> chooses another (test: the tensor-less test model).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/release}
rounds=${2:-5}
loaded_rounds=${VAD_SKIP_LOADED:-$rounds}
tool="$tree/bin/whisper/whisper-cli"
vad_model="$tree/bin/whisper/ggml-silero-vad.bin"
fail() { echo "$*" >&2; exit 1; }
[ -x "$tool" ] || fail "no whisper-cli in $tree: build the tree first (VELTRINO_WHISPER=ON)"
[ -s "$vad_model" ] || fail "no ggml-silero-vad.bin in $tree/bin/whisper: build the tree first"
for program in espeak-ng sox; do
    command -v "$program" >/dev/null || fail "$program is needed (tools/deps.sh)"
done

. bench/bench-common.sh
model=$(bench_model "$tree" bench-base) || exit 1

work=$(mktemp -d)
load_pid=""
stop_load() {
    if [ -n "$load_pid" ]; then
        kill "$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}
trap 'stop_load; rm -rf "$work"' EXIT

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
# Prints "<wall> <cpu> <encode> <detector>" in seconds (the detector's "-" without it). The
# processor time (user + system) is shown beside the wall time because on a shared machine the wall
# time also measures the neighbours; encode and detector times are whisper-cli's own figures.
run() {
    local log=$1; shift
    local TIMEFORMAT='%R %U %S'
    { time "$tool" -m "$model" -f "$audio" "${arguments[@]}" -of "$work/out" "$@" >"$log" 2>&1; } \
        2>"$work/time" || { echo "whisper-cli failed; its output:" >&2; cat "$log" >&2; exit 1; }
    local detector
    detector=$(awk '/: vad time = / { for (i = 1; i < NF; i++) if ($i == "=") { t += $(i + 1) }
                                       found = 1 }
                    END { if (found) printf "%.3f", t / 1000; else printf "-" }' "$log")
    awk -v enc="$(bench_timing "$log" encode)" -v det="$detector" \
        '{ printf "%.3f %.3f %s %s", $1, $2 + $3, enc, det }' "$work/time"
}

echo "model:     $model"
echo "           $(bench_model_label "$model")"
echo "vad model: $vad_model"
stretches=$(for s in "${starts[@]}"; do printf ' %s-%s s' "$s" $((s + 10)); done)
echo "audio:     ${total} s, speech at$stretches"
echo "arguments: ${arguments[*]}   (vad: + --vad -vm ggml-silero-vad.bin)"
echo "machine:   $cores cores; idle rounds add nothing, loaded rounds add one busy process"
printf '%-7s %5s %9s %9s %6s %7s %10s %8s %9s %9s %9s\n' "phase" "round" "plain (s)" "vad (s)" \
    "ratio" "target" "plain enc" "vad enc" "detector" "plain cpu" "vad cpu"
results="$work/results"
: >"$results"
# One phase: "<name> <rounds> <target>"; appends "<name> <ratio> <target> <detector>" per round.
phase() {
    local name=$1 count=$2 target=$3 r pw pc pe vw vc ve vd ratio
    [ "$count" -gt 0 ] || return 0
    echo "-- $name: load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
    for r in $(seq 1 "$count"); do
        # Alternate the order so drift in machine load falls on both sides.
        if [ $((r % 2)) -eq 1 ]; then
            read -r pw pc pe _ <<<"$(run "$work/plain.log")"
            read -r vw vc ve vd <<<"$(run "$work/vad.log" --vad -vm "$vad_model")"
        else
            read -r vw vc ve vd <<<"$(run "$work/vad.log" --vad -vm "$vad_model")"
            read -r pw pc pe _ <<<"$(run "$work/plain.log")"
        fi
        ratio=$(awk -v v="$vw" -v p="$pw" 'BEGIN { printf "%.3f", v / p }')
        printf '%-7s %5s %9s %9s %6s %7s %10s %8s %9s %9s %9s\n' "$name" "$r" "$pw" "$vw" "$ratio" \
            "<= $target" "$pe" "$ve" "$vd" "$pc" "$vc"
        echo "$name $ratio $target $vd" >>"$results"
    done
}
phase idle "$rounds" 0.35
if [ "$loaded_rounds" -gt 0 ]; then
    # A shell loop that never sleeps: one processor's worth of load for the whole phase.
    ( while :; do :; done ) &
    load_pid=$!
    phase loaded "$loaded_rounds" 0.5
    stop_load
fi
awk '{ n[$1]++; if ($2 > worst[$1]) worst[$1] = $2; target[$1] = $3
       if ($2 > $3 + 0) missed[$1]++
       if ($4 != "-" && $4 > detector) detector = $4 }
     END {
        split("idle loaded", order)
        for (i = 1; i <= 2; i++) {
            p = order[i]
            if (!(p in n)) continue
            printf "%-7s worst ratio %.3f over %d rounds (target every round <= %s: %s)\n", p ":",
                   worst[p], n[p], target[p], missed[p] ? "NOT met in " missed[p] " rounds" : "met"
        }
        printf "detector: at most %.3f s for the 5 minutes (target < 2 s: %s)\n", detector,
               detector < 2 ? "met" : "NOT met"
     }' "$results"
echo "(figures from a shared machine are provisional; the wall times mean something only when"
echo " nothing else runs beside the benchmark)"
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
