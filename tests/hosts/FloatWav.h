#pragma once
// Reads the 32-bit float WAV files that the real hosts export, without any
// conversion: the samples come back exactly as the host wrote them. (sox
// would carry them through its 32-bit integer samples, rounding every float
// to 24 bits after the point of full scale.)

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tandrel::hosts {

struct FloatWav {
    unsigned channels = 0;
    unsigned rate = 0;
    std::vector<float> samples;  // interleaved
};

// Parses a RIFF/WAVE image; on failure returns false and says why.
inline bool parseFloatWav(const std::vector<char>& bytes, FloatWav& wav, std::string& error) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    constexpr unsigned kFormatFloat = 3;
    constexpr unsigned kFormatExtensible = 0xFFFE;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            unsigned format = u16(body);
            // The extensible header names the real format in its sub-format.
            if (format == kFormatExtensible && size >= 26) format = u16(body + 24);
            wav.channels = u16(body + 2);
            wav.rate = u32(body + 4);
            if (format != kFormatFloat || u16(body + 14) != 32) {
                error = "not 32-bit float samples";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data before the format";
                return false;
            }
            if (wav.channels == 0 || size % (4 * wav.channels) != 0) {
                error = "data is not whole frames";
                return false;
            }
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), bytes.data() + body, size);
            return true;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    error = "no data chunk";
    return false;
}

}  // namespace tandrel::hosts
