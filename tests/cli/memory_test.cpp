// Streaming: the renderer's peak resident size does not grow with the file.

#include <gtest/gtest.h>

#include "RendererHarness.h"

namespace tandrel::cli::test {
namespace {

// Long files kept cheap: 8 kHz mono 16-bit, written in pieces.
void writeLongFile(const std::string& path, int minutes) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // One second of samples, refilled before each write, so this helper's own buffer has the same
    // size for a long file as for a short one.
    std::vector<short> second(8000);
    for (int s = 0; s < minutes * 60; ++s) {
        // The remainder lies in 0 to 1999, so samples run from -12000 to 11988 and the cast to
        // short cannot overflow.
        for (std::size_t i = 0; i < second.size(); ++i)
            second[i] = static_cast<short>(
                ((i * 37 + static_cast<std::size_t>(s) * 11) % 2000) * 12 - 12000);
        ASSERT_EQ(sf_write_short(f, second.data(), 8000), 8000);
    }
    sf_close(f);
}

TEST(RendererMemory, TenMinutesNeedNoMoreThanOne) {
    ScratchDir dir;
    writeLongFile(dir / "one.wav", 1);
    writeLongFile(dir / "ten.wav", 10);
    const RunResult one = runRenderer({"-q", dir / "one.wav", dir / "one-out.wav"});
    const RunResult ten = runRenderer({"-q", dir / "ten.wav", dir / "ten-out.wav"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(ten.exitCode, 0) << ten.err;
    EXPECT_EQ(readAudio<int>(dir / "ten-out.wav").info.frames,
              10 * readAudio<int>(dir / "one-out.wav").info.frames);
    // The inputs are 960,000 and 9,600,000 bytes, about 8,400 KB apart, so a renderer that held
    // its whole input would exceed the 2048 KB allowed here.
    EXPECT_LT(std::abs(ten.peakRssKb - one.peakRssKb), 2048)
        << "1 min: " << one.peakRssKb << " KB, 10 min: " << ten.peakRssKb << " KB";
}

}  // namespace
}  // namespace tandrel::cli::test
