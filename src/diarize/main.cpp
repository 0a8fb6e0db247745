// veltrino-diarize: who speaks when in a recording. Reads a 16 kHz mono 16-bit WAV (the one the
// conversion's decoding step writes) and prints the speakers' turns, one JSON object a line:
//
//   {"start":1.250,"end":4.830,"speaker":0}
//   ...
//   {"done":true,"segments":12}
//
// The last line tells a complete answer from a cut one. Progress goes to standard error as
// "progress <done>/<total>". Exit status: 0 done, 2 wrong arguments, 3 the WAV cannot be used,
// 4 the models cannot be loaded, 5 a sherpa-onnx library of another release.
//
// sherpa-onnx runs in this separate process, never in the application: a damaged model aborts
// the process that loads it, a model without its metadata ends it, and its progress callback
// cannot cancel. The application treats any crash here as a failed step and kills the process to
// cancel it.

#include "DiarizeWav.h"
#include "SherpaOnnxDiarization.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TArguments {
    std::string Segmentation;
    std::string Embedding;
    std::string Input;
    int Speakers = 0; // 0: found by the clustering threshold
    int Threads = 1;  // one: measured no slower per core on the machines tried (see bench/)
    float Threshold = 0.5f;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "veltrino-diarize: %s\nusage: veltrino-diarize --segmentation FILE --embedding "
                 "FILE [--speakers N] [--threads N] [--threshold X] INPUT.wav\n",
                 problem);
    return 2;
}

bool parseInt(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high)
        return false;
    *value = int(n);
    return true;
}

// Nothing when the arguments are wrong (the usage has been printed).
bool parseArguments(int argc, char** argv, TArguments* args) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--segmentation" && hasValue) {
            args->Segmentation = argv[++i];
        } else if (arg == "--embedding" && hasValue) {
            args->Embedding = argv[++i];
        } else if (arg == "--speakers" && hasValue) {
            if (!parseInt(argv[++i], 0, 100, &args->Speakers))
                return usage("--speakers takes 0 (automatic) to 100") == 0;
        } else if (arg == "--threads" && hasValue) {
            if (!parseInt(argv[++i], 1, 64, &args->Threads))
                return usage("--threads takes 1 to 64") == 0;
        } else if (arg == "--threshold" && hasValue) {
            char* end = nullptr;
            args->Threshold = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(args->Threshold > 0))
                return usage("--threshold takes a number above 0") == 0;
        } else if (!arg.empty() && arg[0] != '-' && args->Input.empty()) {
            args->Input = arg;
        } else {
            std::string problem = "unknown or incomplete argument: ";
            problem += arg;
            return usage(problem.c_str()) == 0;
        }
    }
    if (args->Segmentation.empty() || args->Embedding.empty() || args->Input.empty())
        return usage("the two models and the input are needed") == 0;
    return true;
}

int32_t reportProgress(int32_t done, int32_t total, void*) {
    std::fprintf(stderr, "progress %d/%d\n", int(done), int(total));
    return 0;
}

struct TDiarizationDeleter {
    void operator()(const SherpaOnnxOfflineSpeakerDiarization* sd) const {
        SherpaOnnxDestroyOfflineSpeakerDiarization(sd);
    }
};
struct TResultDeleter {
    void operator()(const SherpaOnnxOfflineSpeakerDiarizationResult* r) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroyResult(r);
    }
};
struct TSegmentsDeleter {
    void operator()(const SherpaOnnxOfflineSpeakerDiarizationSegment* s) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroySegment(s);
    }
};

} // namespace

int main(int argc, char** argv) {
    TArguments args;
    if (!parseArguments(argc, argv, &args))
        return 2;
    const std::string_view version = SherpaOnnxGetVersionStr();
    std::fprintf(stderr, "sherpa-onnx %s (git %s)\n", SherpaOnnxGetVersionStr(),
                 SherpaOnnxGetGitSha1());
    if (version != kSherpaOnnxVersion) {
        std::fprintf(stderr, "veltrino-diarize: built for sherpa-onnx %s, found %s\n",
                     kSherpaOnnxVersion, SherpaOnnxGetVersionStr());
        return 5;
    }

    std::string problem;
    const std::vector<float> samples = ReadMono16kWav(args.Input, &problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "veltrino-diarize: %s: %s\n", args.Input.c_str(), problem.c_str());
        return 3;
    }

    SherpaOnnxOfflineSpeakerDiarizationConfig config;
    std::memset(&config, 0, sizeof config);
    config.segmentation.pyannote.model = args.Segmentation.c_str();
    config.segmentation.num_threads = args.Threads;
    config.segmentation.provider = "cpu";
    config.embedding.model = args.Embedding.c_str();
    config.embedding.num_threads = args.Threads;
    config.embedding.provider = "cpu";
    config.clustering.num_clusters = args.Speakers > 0 ? args.Speakers : -1;
    config.clustering.threshold = args.Threshold;
    // The values sherpa-onnx's own examples use: turns shorter than 0.3 s are dropped and pauses
    // shorter than 0.5 s within one speaker's speech are closed.
    config.min_duration_on = 0.3f;
    config.min_duration_off = 0.5f;
    const std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarization, TDiarizationDeleter> sd(
        SherpaOnnxCreateOfflineSpeakerDiarization(&config));
    if (!sd) {
        std::fprintf(stderr, "veltrino-diarize: the speaker models could not be loaded\n");
        return 4;
    }
    if (SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(sd.get()) != kDiarizeSampleRate) {
        std::fprintf(stderr, "veltrino-diarize: the segmentation model expects %d Hz, not %d\n",
                     int(SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(sd.get())),
                     kDiarizeSampleRate);
        return 4;
    }

    const std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarizationResult, TResultDeleter> result(
        SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
            sd.get(), samples.data(), int32_t(samples.size()), reportProgress, nullptr));
    const int32_t count =
        result ? SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result.get()) : 0;
    const std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarizationSegment, TSegmentsDeleter>
        segments(count > 0 ? SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result.get())
                           : nullptr);
    for (int32_t i = 0; segments && i < count; ++i) {
        const SherpaOnnxOfflineSpeakerDiarizationSegment& s = segments.get()[i];
        std::printf("{\"start\":%.3f,\"end\":%.3f,\"speaker\":%d}\n", double(s.start),
                    double(s.end), int(s.speaker));
    }
    std::printf("{\"done\":true,\"segments\":%d}\n", int(segments ? count : 0));
    return std::fflush(stdout) == 0 ? 0 : 3;
}
