# Shared by the benchmark scripts (and, through bash, the benchmark programs): sourced, not run,
# from the checkout's top folder.
#
# The speech models a benchmark can use, by kind:
#   bench-base, bench-tiny  a benchmark model written by ../shared/tools/make-bench-model.py: the
#          real tensor shapes and types of "base" or "tiny", seeded pseudo-random weights and a
#          decoder rigged to decode four tokens per 30 s window (one segment " la" each). Its
#          encoder computes like the real model's; its decoding is a floor, not real decoding, so a
#          total time is never a real model's time. Written on first use into <tree>/bench-models
#          (about 78 MB for tiny, 148 MB for base; never committed).
#   test   the tensor-less test model ../shared/testdata/for-tests-ggml-tiny.bin: tiny's encoder
#          run on memory never written, one token per decoding pass, every window through all six
#          temperatures. It times the pipeline, not a model.
#   base   the tree's own ggml-base.bin (the real model) when it has one, else the test model.
# WHISPER_BENCH_MODEL=<kind or file> overrides a script's default kind.

# Prints shared/<relative> from the folders above the checkout (a worktree may sit deeper).
bench_shared_file() {
    local relative=$1 d=$PWD
    while [ "$d" != / ]; do
        d=$(dirname "$d")
        if [ -f "$d/shared/$relative" ]; then
            printf '%s\n' "$d/shared/$relative"
            return 0
        fi
    done
    return 1
}

# Prints the benchmark model of the given size (tiny or base), writing it first when it is missing
# or older than the script that writes it. Debian's python3 with python3-numpy runs the script.
bench_generated_model() {
    local tree=$1 size=$2 script template python out
    out="$tree/bench-models/ggml-$size-bench.bin"
    script=$(bench_shared_file tools/make-bench-model.py) || {
        echo "no ../shared/tools/make-bench-model.py beside the checkout" >&2
        return 1
    }
    template=$(bench_shared_file testdata/for-tests-ggml-tiny.bin) || {
        echo "no ../shared/testdata/for-tests-ggml-tiny.bin beside the checkout" >&2
        return 1
    }
    if [ ! -s "$out" ] || [ "$script" -nt "$out" ]; then
        python=python3
        [ -x /usr/bin/python3 ] && python=/usr/bin/python3
        "$python" -c 'import numpy' 2>/dev/null || {
            echo "$python lacks numpy: install python3-numpy (tools/deps.sh)" >&2
            return 1
        }
        echo "writing the $size benchmark model to $out (once)" >&2
        mkdir -p "$(dirname "$out")"
        "$python" "$script" "$template" "$size" "$out.partial" >&2 || {
            rm -f "$out.partial"
            echo "make-bench-model.py failed" >&2
            return 1
        }
        mv -f "$out.partial" "$out"
    fi
    printf '%s\n' "$out"
}

# Prints the speech model a benchmark uses: WHISPER_BENCH_MODEL (a kind or a file) when set, else
# the script's default kind (test when none is given). Fails with a message when there is none.
bench_model() {
    local tree=$1 choice=${WHISPER_BENCH_MODEL:-${2:-test}} model=""
    case $choice in
        bench-base | bench-tiny) model=$(bench_generated_model "$tree" "${choice#bench-}") || return 1 ;;
        base | test)
            if [ "$choice" = base ] && [ -s "$tree/bin/whisper/ggml-base.bin" ]; then
                model="$tree/bin/whisper/ggml-base.bin"
            else
                model=$(bench_shared_file testdata/for-tests-ggml-tiny.bin) || model=""
            fi
            ;;
        *) model=$choice ;;
    esac
    if [ -z "$model" ] || [ ! -f "$model" ]; then
        echo "no model${model:+ $model}: set WHISPER_BENCH_MODEL to bench-base, bench-tiny, base," \
             "test or a model file" >&2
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

# Prints what kind of model a file is, for the benchmark's heading: the figures of a benchmark or
# test model must not be read as a real model's.
bench_model_label() {
    case $(basename "$1") in
        ggml-*-bench.bin)
            local size=${1##*/ggml-}
            echo "benchmark model, ${size%-bench.bin} shapes: random weights, rigged decoder (4 tokens per" \
                 "30 s window); encode times like the real model's, totals NOT a real model's time"
            ;;
        for-tests-ggml-*.bin)
            echo "tensor-less test model: encoder on unwritten memory, decoding unlike a real model;" \
                 "times the pipeline, NOT a model"
            ;;
        *) echo "model file as given" ;;
    esac
}

# Prints one figure of whisper-cli's closing timings from its console log, in seconds with
# millisecond precision: "load", "mel", "sample", "encode", "decode", "batchd", "prompt" or
# "total" (whisper_print_timings: "   encode time =  1234.56 ms / 1 runs ..."). Empty when absent.
bench_timing() {
    awk -v name="$2" '$1 == "whisper_print_timings:" && $2 == name && $3 == "time" {
        printf "%.3f\n", $5 / 1000; exit }' "$1"
}
