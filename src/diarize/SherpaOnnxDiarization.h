#pragma once
// The few declarations of sherpa-onnx's C library (libsherpa-onnx-c-api.so, version 1.13.4) that
// the speaker helper calls. The npm package that carries the library has no header, so they are
// written here from that release's c-api.h. Its diarization structures change layout between
// patch releases (later releases add a window-shift ratio, a confidence flag and a 16-byte
// segment), so the sizes are checked below and the library's version at start: a layout that
// does not match would be read as garbage or crash.

#include <cstddef>
#include <cstdint>

extern "C" {

const char* SherpaOnnxGetVersionStr();
const char* SherpaOnnxGetGitSha1();

struct SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineSpeakerSegmentationModelConfig {
    SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig pyannote;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
};

struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
    const char* model;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
};

struct SherpaOnnxFastClusteringConfig {
    int32_t num_clusters; // 0 or less: found by the threshold
    float threshold;
};

struct SherpaOnnxOfflineSpeakerDiarizationConfig {
    SherpaOnnxOfflineSpeakerSegmentationModelConfig segmentation;
    SherpaOnnxSpeakerEmbeddingExtractorConfig embedding;
    SherpaOnnxFastClusteringConfig clustering;
    float min_duration_on;
    float min_duration_off;
};

struct SherpaOnnxOfflineSpeakerDiarizationSegment {
    float start;
    float end;
    int32_t speaker;
};

struct SherpaOnnxOfflineSpeakerDiarization;
struct SherpaOnnxOfflineSpeakerDiarizationResult;

const SherpaOnnxOfflineSpeakerDiarization*
SherpaOnnxCreateOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarizationConfig* config);
void SherpaOnnxDestroyOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarization* sd);
int32_t
SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const SherpaOnnxOfflineSpeakerDiarization* sd);

typedef int32_t (*SherpaOnnxOfflineSpeakerDiarizationProgressCallback)(int32_t processedChunks,
                                                                       int32_t totalChunks,
                                                                       void* arg);
const SherpaOnnxOfflineSpeakerDiarizationResult*
SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
    const SherpaOnnxOfflineSpeakerDiarization* sd, const float* samples, int32_t n,
    SherpaOnnxOfflineSpeakerDiarizationProgressCallback callback, void* arg);
int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);
const SherpaOnnxOfflineSpeakerDiarizationSegment*
SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);
void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(
    const SherpaOnnxOfflineSpeakerDiarizationSegment* s);
void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);

} // extern "C"

// The release these declarations were written for; the helper refuses any other.
inline constexpr const char* kSherpaOnnxVersion = "1.13.4";

// The offsets 1.13.4's SherpaOnnxCreateOfflineSpeakerDiarization reads (0 .. 0x3c) and the 12
// bytes a segment takes there, as its machine code shows on x86-64.
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineSpeakerSegmentationModelConfig) == 24);
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxSpeakerEmbeddingExtractorConfig) == 24);
static_assert(sizeof(SherpaOnnxFastClusteringConfig) == 8);
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineSpeakerDiarizationConfig) == 64);
static_assert(sizeof(void*) != 8 ||
              offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, min_duration_off) == 0x3c);
static_assert(sizeof(SherpaOnnxOfflineSpeakerDiarizationSegment) == 12);
