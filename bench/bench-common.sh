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
