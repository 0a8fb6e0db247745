/*
 * Reads a RIFF/WAVE file chunk by chunk and converts the data chunk's little-endian samples to
 * floats. The format chunk must come before the data chunk and must describe 16 kHz mono 16-bit
 * PCM. Other chunks are skipped by their sizes. Every failure writes a short reason to *problem
 * and returns an empty vector.
 */
#include "DiarizeWav.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// The samples' count is handed to sherpa-onnx as a 32-bit number.
constexpr uint64_t kMostBytes = uint64_t(INT32_MAX) * 2;
} // namespace

std::vector<float> ReadMono16kWav(const std::string& path, std::string* problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "cannot be opened";
        return {};
    }
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        *problem = "not a WAV file";
        return {};
    }
    bool formatSeen = false;
    for (;;) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) {
            *problem = formatSeen ? "no data chunk" : "no format chunk";
            return {};
        }
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(format), 16)) {
                *problem = "a format chunk too short";
                return {};
            }
            // The format chunk's fields at offset 0 (format tag, 1 for PCM), 2 (channels), 4
            // (sample rate) and 14 (bits per sample).
            if (le16(format) != 1 || le16(format + 2) != 1 ||
                le32(format + 4) != kDiarizeSampleRate || le16(format + 14) != 16) {
                *problem = "not 16 kHz mono 16-bit PCM";
                return {};
            }
            formatSeen = true;
            // Skips the rest of a longer format chunk plus the pad byte that follows any chunk of
            // odd size.
            in.seekg(std::streamoff(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen) {
                *problem = "data before the format chunk";
                return {};
            }
            // ffmpeg writing to a pipe leaves the size open (0xFFFFFFFF): read to the end.
            const uint64_t wanted = size == 0xFFFFFFFFu ? kMostBytes : uint64_t(size);
            std::vector<float> samples;
            std::vector<char> block(1 << 16);
            uint64_t done = 0;
            while (done < wanted && in) {
                in.read(block.data(),
                        std::streamsize(std::min<uint64_t>(block.size(), wanted - done)));
                // An odd trailing byte is left out of the count, so only whole 16-bit samples are
                // converted.
                const std::streamsize got = in.gcount() & ~std::streamsize(1);
                for (std::streamsize i = 0; i < got; i += 2) {
                    const auto* p = reinterpret_cast<const unsigned char*>(block.data() + i);
                    // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1.
                    samples.push_back(float(int16_t(le16(p))) / 32768.0f);
                }
                done += uint64_t(got);
                // When the file is shorter than the data chunk's stated size, the loop ends with
                // the samples read so far.
                if (got == 0)
                    break;
            }
            // kMostBytes is INT32_MAX samples, about 134217 seconds or 37 hours at 16 kHz.
            // Reaching it is refused whether the size was stated or left open.
            if (done >= kMostBytes) {
                *problem = "too long (more than 37 hours)";
                return {};
            }
            return samples;
        } else {
            // Skips an unknown chunk together with its pad byte.
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
        }
    }
}
