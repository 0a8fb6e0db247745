#pragma once
// The WAV the speaker helper reads: the 16 kHz mono 16-bit PCM file the decoding step writes
// (ffmpeg may add chunks of its own, which are passed over).

#include <string>
#include <vector>

inline constexpr int kDiarizeSampleRate = 16000;

// The samples in [-1, 1); empty and a problem when the file cannot be read or is not of that kind.
std::vector<float> ReadMono16kWav(const std::string& path, std::string* problem);
