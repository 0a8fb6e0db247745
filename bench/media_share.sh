#!/usr/bin/env bash
# What decoding costs a job: a 10-minute .m4a converted by veltrino-cli with the real whisper-cli,
# beside the ffmpeg step alone (the command line the engine runs) and the same audio as a WAV,
# which goes to the recognizer directly. Prints the times side by side and the ffmpeg step's share
# of the whole job (target: under 5 %).
#
#   usage: bench/media_share.sh [build tree] [rounds]
#     build tree  a built tree with bin/veltrino-cli and bin/whisper/whisper-cli (default
#                 build/release)
#     rounds      runs of each, alternating (default 1); with more, the best of each is compared
#   WHISPER_BENCH_MODEL=<file> chooses the speech model; otherwise the tensor-less test model from
#   the shared test data.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build/release}
rounds=${2:-1}
fail() { echo "$*" >&2; exit 1; }
[ -x "$tree/bin/veltrino-cli" ] || fail "no veltrino-cli in $tree: build the tree first"
[ -x "$tree/bin/whisper/whisper-cli" ] || fail "no whisper-cli in $tree: build the tree first"
command -v ffmpeg >/dev/null || fail "ffmpeg is needed (tools/deps.sh)"

. bench/bench-common.sh
model=$(bench_model "$tree") || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A program folder of our own: the tree's veltrino-cli with the chosen model as its base model.
mkdir -p "$work/prog/whisper" "$work/in" "$work/out"
cp "$tree/bin/veltrino-cli" "$work/prog/"
cp "$tree/bin/whisper/whisper-cli" "$work/prog/whisper/"
ln -s "$(realpath "$model")" "$work/prog/whisper/ggml-base.bin"

# Ten minutes of a voice-band tone with noise, as AAC in .m4a and as the 16 kHz WAV.
ffmpeg -nostdin -v error -f lavfi -i "sine=f=220:d=600" -f lavfi -i "anoisesrc=d=600:a=0.05" \
    -filter_complex amix=inputs=2 -ac 2 -ar 44100 -c:a aac -b:a 128k "$work/in/long.m4a"
ffmpeg -nostdin -v error -i "$work/in/long.m4a" -ac 1 -ar 16000 -c:a pcm_s16le "$work/in/long.wav"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
ffmpeg_times=() job_times=() wav_times=()
for ((r = 1; r <= rounds; r++)); do
    rm -f "$work/out/"*
    t0=$(now)
    ffmpeg -nostdin -hide_banner -nostats -y -i "file:$work/in/long.m4a" -map 0:a:0 -vn -sn -dn \
        -ac 1 -ar 16000 -c:a pcm_s16le -f wav -progress pipe:1 "file:$work/decoded.wav" >/dev/null 2>&1
    t1=$(now)
    "$work/prog/veltrino-cli" convert --quiet --output-dir "$work/out" "$work/in/long.m4a"
    t2=$(now)
    "$work/prog/veltrino-cli" convert --quiet --output-dir "$work/out" "$work/in/long.wav"
    t3=$(now)
    ffmpeg_times+=("$(calc "$t1 - $t0")")
    job_times+=("$(calc "$t2 - $t1")")
    wav_times+=("$(calc "$t3 - $t2")")
done
f=$(best "${ffmpeg_times[@]}") j=$(best "${job_times[@]}") w=$(best "${wav_times[@]}")
printf '10-minute .m4a, %d round(s), best of each, model %s\n' "$rounds" "$(basename "$model")"
printf '  %-40s %8.2f s\n' "ffmpeg step alone" "$f" "whole job (.m4a: ffmpeg + recognizer)" "$j" \
    "same audio as .wav (recognizer only)" "$w"
printf '  ffmpeg step: %.1f %% of the job (target: under 5 %%); the job costs %.1f %% more than the WAV\n' \
    "$(calc "100 * $f / $j")" "$(calc "100 * ($j - $w) / $w")"
