/*
 * Checks a render comparison and a float WAV reader with tables of cases. In the first half each
 * pair of sample lists goes through compareRenders, and both the largest difference in float steps
 * and the verdict at a limit of 4 are checked. The second half builds WAV images in memory and
 * expects parseFloatWav either to return the samples bit for bit or to refuse the image.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FloatWav.h"
#include "RenderComparison.h"

namespace {

using tandrel::hosts::compareRenders;

// n float steps away from x, towards +infinity for positive n.
float stepped(float x, int n) {
    for (; n > 0; --n) x = std::nextafter(x, std::numeric_limits<float>::infinity());
    for (; n < 0; ++n) x = std::nextafter(x, -std::numeric_limits<float>::infinity());
    return x;
}

struct Case {
    const char* what;
    std::vector<float> host;
    std::vector<float> reference;
    // Expected to be 0 also where the lengths differ or a sample is not finite, so there only
    // agreesWithin4 tells the pair from identical renders.
    double largestUlps;
    bool agreesWithin4;
};

TEST(RenderComparison, MeasuresUlpsAtTheSignalLevel) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"identical", {0.3f, -0.2f}, {0.3f, -0.2f}, 0.0, true},
        {"one step at 0.3", {stepped(0.3f, 1), -0.2f}, {0.3f, -0.2f}, 1.0, true},
        {"four steps down at -0.2", {0.3f, stepped(-0.2f, -4)}, {0.3f, -0.2f}, 4.0, true},
        {"five steps", {stepped(0.3f, 5), 0.0f}, {0.3f, 0.0f}, 5.0, false},
        // Across a power of two the step of the larger sample counts.
        {"across 0.25", {stepped(0.25f, 1), 0.0f}, {stepped(0.25f, -2), 0.0f}, 2.0, true},
        // Seed-dependent dither on a silent frame: far below the floor's step.
        {"tiny values of either sign",
         {3e-16f, 0.0f},
         {-2e-16f, 0.0f},
         (double{3e-16f} + double{2e-16f}) / std::ldexp(1.0, -26),
         true},
        {"a frame short", {0.3f, 0.3f, 0.1f, 0.1f}, {0.3f, 0.3f}, 0.0, false},
        {"infinity", {inf, 0.0f}, {0.3f, 0.0f}, 0.0, false},
        {"NaN in the reference", {0.3f, 0.0f}, {0.3f, nan}, 0.0, false},
    };
    for (const Case& c : cases) {
        // Samples smaller than 0.125 are measured with the float step at 0.125, 2^-26. The tiny
        // pair, 5e-16 apart, therefore comes to about 3.4e-8 steps, not the huge count its own
        // step would give.
        const auto result = compareRenders(c.host, c.reference, 0.125);
        EXPECT_DOUBLE_EQ(result.largestUlps, c.largestUlps) << c.what;
        EXPECT_EQ(result.agrees(4.0), c.agreesWithin4) << c.what;
    }
}

}  // namespace

namespace {

using tandrel::hosts::FloatWav;
using tandrel::hosts::parseFloatWav;

void put16(std::vector<char>& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::vector<char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putChunk(std::vector<char>& out, const char* id, const std::vector<char>& body) {
    out.insert(out.end(), id, id + 4);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte keeps the next chunk at an even offset and is not counted in the size: the
    // 3-byte junk chunk says 3 but takes 4, so a reader that skips only 3 misses the format.
    if (body.size() % 2 != 0) out.push_back(0);
}

// A WAV image: an odd-sized chunk ahead of the format (hosts add their own
// chunks), then the format with the given tag and bit depth, then the data.
std::vector<char> wavImage(unsigned formatTag, unsigned bits, const std::vector<float>& samples,
                           std::size_t dataBytesCut = 0) {
    std::vector<char> format;
    put16(format, formatTag);
    put16(format, 2);
    put32(format, 48000);
    put32(format, 48000 * 8);
    // Bytes per frame, two channels of four bytes, whatever bits says: the 64-bit case differs
    // from the plain float one only in its depth field.
    put16(format, 8);
    put16(format, bits);
    if (formatTag == 0xFFFE) {
        // The 22 bytes are 2 for the valid bits, 4 for the channel mask (3 is front left and
        // right) and 16 for the sub-format, whose last 14 stay zero here.
        put16(format, 22);
        put16(format, bits);
        put32(format, 3);
        put16(format, 3);  // the sub-format's tag: float
        format.resize(format.size() + 14);
    }
    // A cut of 4 leaves 12 of the 16 bytes, one frame and a half. The cut must not exceed the
    // samples' bytes, or the unsigned size wraps.
    std::vector<char> data(samples.size() * 4 - dataBytesCut);
    std::memcpy(data.data(), samples.data(), data.size());
    std::vector<char> body{'W', 'A', 'V', 'E'};
    putChunk(body, "junk", {1, 2, 3});
    putChunk(body, "fmt ", format);
    putChunk(body, "data", data);
    std::vector<char> image{'R', 'I', 'F', 'F'};
    put32(image, static_cast<std::uint32_t>(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

TEST(FloatWav, ReadsTheSamplesAsWrittenAndRejectsOtherFormats) {
    const std::vector<float> samples{0.1f, -0.25f, 1e-30f, 0.94f};
    struct WavCase {
        const char* what;
        std::vector<char> image;
        bool parses;
    } cases[] = {
        {"float", wavImage(3, 32, samples), true},
        {"extensible float", wavImage(0xFFFE, 32, samples), true},
        {"32-bit integer PCM", wavImage(1, 32, samples), false},
        {"64-bit float", wavImage(3, 64, samples), false},
        {"half a frame of data", wavImage(3, 32, samples, 4), false},
        {"not RIFF", std::vector<char>(64, 'x'), false},
    };
    for (const WavCase& c : cases) {
        FloatWav wav;
        std::string error;
        ASSERT_EQ(parseFloatWav(c.image, wav, error), c.parses) << c.what << ": " << error;
        if (!c.parses) continue;
        EXPECT_EQ(wav.channels, 2u) << c.what;
        EXPECT_EQ(wav.rate, 48000u) << c.what;
        EXPECT_EQ(0, std::memcmp(wav.samples.data(), samples.data(), samples.size() * 4)) << c.what;
    }
}

}  // namespace
