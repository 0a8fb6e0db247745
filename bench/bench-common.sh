# Shared by the benchmark scripts: sourced, not run.

# Prints the speech model a benchmark uses: WHISPER_BENCH_MODEL when set; else, with "base" as the
# second argument, the tree's own ggml-base.bin when it has one; else the tensor-less test model of
# the shared test data beside the checkout. Fails with a message when there is none.
bench_model() {
    local tree=$1 prefer=${2:-}
    local model=${WHISPER_BENCH_MODEL:-}
    if [ -z "$model" ] && [ "$prefer" = base ] && [ -s "$tree/bin/whisper/ggml-base.bin" ]; then
        model="$tree/bin/whisper/ggml-base.bin"
    fi
    if [ -z "$model" ]; then
        local d=$PWD
        while [ "$d" != / ]; do
            d=$(dirname "$d")
            if [ -f "$d/shared/testdata/for-tests-ggml-tiny.bin" ]; then
                model="$d/shared/testdata/for-tests-ggml-tiny.bin"
                break
            fi
        done
    fi
    if [ -z "$model" ] || [ ! -f "$model" ]; then
        echo "no model: set WHISPER_BENCH_MODEL" >&2
        return 1
    fi
    printf '%s\n' "$model"
}

# Writes FILES clips of SECONDS s into DIR as "clip N.wav" (16 kHz mono): a glide and some noise,
# a different signal per file.
bench_clips() {
    local dir=$1 files=$2 seconds=$3 i
    for i in $(seq 1 "$files"); do
        sox -n -r 16000 -c 1 -b 16 "$dir/clip $i.wav" \
            synth "$seconds" sine $((200 + 50 * i))-$((900 + 70 * i)) synth "$seconds" pinknoise mix vol 0.5
    done
}

# Runs "batch LABEL TOOL ROUND" for two labelled tools over ROUNDS rounds, the order alternating so
# that drift in the machine's load falls on both sides. The caller defines batch.
bench_alternate() {
    local a=$1 a_tool=$2 b=$3 b_tool=$4 rounds=$5 r
    for r in $(seq 1 "$rounds"); do
        if [ $((r % 2)) -eq 1 ]; then
            batch "$a" "$a_tool" "$r"; batch "$b" "$b_tool" "$r"
        else
            batch "$b" "$b_tool" "$r"; batch "$a" "$a_tool" "$r"
        fi
    done
}
