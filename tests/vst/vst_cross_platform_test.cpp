// Linux, Win64 and Win32 renders of one scene from equal noise states: the
// kernel's arithmetic, its pow, cos, tan, log1p and expm1 included, is its
// own to the last bit, so every sample and noise state agrees exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each command line is run with an output path as its last argument, and the file it leaves is
// unpacked and compared. renderWith runs the command and passes the path to load, which returns an
// empty Render when the file doesn't have the expected layout. The test takes the native render as
// the reference and holds the two Windows renders against it in turn. Sizes must be checked before
// samples, since an empty Render has nothing to index.
struct Render {
    std::vector<float> single;
    std::vector<double> twice;
    std::uint32_t states[4];
};

Render load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    Render r{};
    std::uint32_t frames = 0;
    if (bytes.size() < 4) return r;
    std::memcpy(&frames, bytes.data(), 4);
    const std::size_t samples = 2 * std::size_t{frames};
    // The layout is a frame count, all floats, all doubles, then the four states. One frame is 2
    // samples, so the file must have 4 + 2 * 12 + 16 = 44 bytes; with any other size the copies
    // below could read past the end.
    if (bytes.size() != 4 + samples * 12 + sizeof r.states) return r;
    r.single.resize(samples);
    r.twice.resize(samples);
    std::memcpy(r.single.data(), bytes.data() + 4, samples * 4);
    std::memcpy(r.twice.data(), bytes.data() + 4 + samples * 4, samples * 8);
    std::memcpy(r.states, bytes.data() + 4 + samples * 12, sizeof r.states);
    return r;
}

std::uint32_t bitsOf(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}
std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}

Render renderWith(const std::string& command, const std::string& name) {
    const std::filesystem::path out =
        std::filesystem::path(::testing::TempDir()) / ("kernel-render-" + name + ".bin");
    // Without this, a command that writes nothing would leave an earlier run's file to be read as
    // its result.
    std::filesystem::remove(out);
    const std::string line = command + " '" + out.string() + "'";
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return load(out.string());
}

TEST(VstCrossPlatform, RendersAgreeBitForBit) {
    const Render linux = renderWith(TANDREL_KERNEL_RENDER, "linux");
    // Two empty renders would otherwise agree without a single sample compared.
    ASSERT_GT(linux.single.size(), 0u);
    const std::string wine = TANDREL_WINE_RUN;
    const std::pair<const char*, std::string> windows[] = {
        {"win64", TANDREL_KERNEL_RENDER_WIN64},
        {"win32", TANDREL_KERNEL_RENDER_WIN32},
    };
    for (const auto& [name, exe] : windows) {
        ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " missing: run make build-windows";
        const Render other = renderWith(wine + " '" + exe + "'", name);
        ASSERT_EQ(other.single.size(), linux.single.size()) << name;
        for (std::size_t i = 0; i < linux.single.size(); ++i) {
            // Comparing bits tells -0.0 from 0.0 and lets equal NaN patterns match, which == on
            // floats does not.
            ASSERT_EQ(bitsOf(other.single[i]), bitsOf(linux.single[i]))
                << name << ", single path, sample " << i;
            ASSERT_EQ(bitsOf(other.twice[i]), bitsOf(linux.twice[i]))
                << name << ", double path, sample " << i;
        }
        for (int s = 0; s < 4; ++s) EXPECT_EQ(other.states[s], linux.states[s]) << name;
    }
}

}  // namespace
