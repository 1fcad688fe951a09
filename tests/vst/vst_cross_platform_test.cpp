// Linux, Win64 and Win32 renders of one scene from equal noise states. The C
// runtimes' pow, tan, cos, expm1 and log1p differ by a few units in the last
// place, so the builds agree to one float ulp on the single-precision path
// and to 1e-12 on the double path, not bit for bit; the noise states, pure
// integer arithmetic, agree exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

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
    if (bytes.size() != 4 + samples * 12 + sizeof r.states) return r;
    r.single.resize(samples);
    r.twice.resize(samples);
    std::memcpy(r.single.data(), bytes.data() + 4, samples * 4);
    std::memcpy(r.twice.data(), bytes.data() + 4 + samples * 4, samples * 8);
    std::memcpy(r.states, bytes.data() + 4 + samples * 12, sizeof r.states);
    return r;
}

// Distance in representable floats; both values finite.
std::int64_t ulpDistance(float a, float b) {
    const auto ordered = [](float x) {
        std::int32_t i;
        std::memcpy(&i, &x, 4);
        return i < 0 ? std::int64_t{INT32_MIN} - i : std::int64_t{i};
    };
    return std::llabs(ordered(a) - ordered(b));
}

Render renderWith(const std::string& command, const std::string& name) {
    const std::filesystem::path out =
        std::filesystem::path(::testing::TempDir()) / ("kernel-render-" + name + ".bin");
    std::filesystem::remove(out);
    const std::string line = command + " '" + out.string() + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return load(out.string());
}

TEST(VstCrossPlatform, RendersAgreeToOneFloatUlpAndToDoubleRoundoff) {
    const Render linux = renderWith(TANDREL_KERNEL_RENDER, "linux");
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
        std::int64_t maxUlp = 0;
        double maxDifference = 0.0;
        std::size_t singleDiffering = 0, doubleDiffering = 0;
        for (std::size_t i = 0; i < linux.single.size(); ++i) {
            ASSERT_TRUE(std::isfinite(other.single[i]) && std::isfinite(other.twice[i]));
            const std::int64_t ulp = ulpDistance(linux.single[i], other.single[i]);
            const double difference = std::fabs(linux.twice[i] - other.twice[i]);
            maxUlp = std::max(maxUlp, ulp);
            maxDifference = std::max(maxDifference, difference);
            singleDiffering += ulp != 0;
            doubleDiffering += difference != 0.0;
        }
        EXPECT_LE(maxUlp, 1) << name;
        EXPECT_LE(maxDifference, 1e-12) << name;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(other.states[s], linux.states[s]) << name;
        std::printf("%s vs linux over %zu samples: single path %zu differ, at most %lld ulp; "
                    "double path %zu differ, at most %.3g\n",
                    name, linux.single.size(), singleDiffering,
                    static_cast<long long>(maxUlp), doubleDiffering, maxDifference);
    }
}

}  // namespace
