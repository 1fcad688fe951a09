// vst-render end to end: its output file equals the kernel's own render of
// the same input, settings and block cuts, bit for bit, and bad command
// lines are refused.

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

#include "core/StripKernel.h"

namespace tandrel {
namespace {

using Kernel = StripKernel<VstRules>;

// The command-line renderer is run as a separate process on a file of samples, and its output is
// compared with what the kernel gives when driven directly in the same way. writeFloats and
// readFloats carry the samples across, runRender turns a run into its exit code, and kernelRender
// builds the expected result. Seed, settings, sample type and block size must be the same on both
// sides, since each of them can affect the output.
const std::filesystem::path kDir = std::filesystem::path(::testing::TempDir());

void writeFloats(const std::filesystem::path& path, const std::vector<float>& samples) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a command tries to read the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

std::vector<float> readFloats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The division rounds down, so bytes left over after the last whole float are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

int runRender(const std::string& arguments) {
    const std::string line = std::string(TANDREL_VST_RENDER) + " " + arguments + " 2>/dev/null";
    // std::system gives a wait status, not an exit code. A run ended by a signal has no exit code
    // and is reported as -1, which matches none of the expected codes.
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class Sample>
std::vector<float> kernelRender(const std::vector<float>& interleaved, unsigned seed,
                                const Kernel::Settings& settings, std::size_t block) {
    // Seeded before the kernel is made, in the same order in which the renderer seeds before it
    // creates the plug-in.
    std::srand(seed);
    Kernel kernel;
    kernel.reset();
    const std::size_t frames = interleaved.size() / 2;
    std::vector<float> out(interleaved.size());
    for (std::size_t start = 0; start < frames; start += block) {
        // The last block takes what is left: 1500 frames in blocks of 512 are cut into 512, 512
        // and 476.
        const std::size_t n = std::min(block, frames - start);
        std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = interleaved[2 * (start + i)];
            inR[i] = interleaved[2 * (start + i) + 1];
        }
        kernel.process(inL.data(), inR.data(), outL.data(), outR.data(),
                       static_cast<std::int32_t>(n), settings);
        for (std::size_t i = 0; i < n; ++i) {
            // In the double case this is the rounding to float32 that the renderer applies to its
            // own output.
            out[2 * (start + i)] = static_cast<float>(outL[i]);
            out[2 * (start + i) + 1] = static_cast<float>(outR[i]);
        }
    }
    return out;
}

TEST(VstRender, OutputEqualsTheKernelsRender) {
    std::vector<float> input(2 * 1500);
    // The index counts interleaved samples, so even values go left and odd ones right, and the two
    // channels differ slightly.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.4 * std::sin(0.013 * static_cast<double>(i)));
    const auto in = kDir / "vst-render-in.f32";
    writeFloats(in, input);

    Kernel::Settings settings{defaultParameterValues(), 48000.0f};
    settings.values[3] = 0.6f;
    settings.values[8] = 0.4f;
    const std::string common = std::string(TANDREL_VST_PLUGIN) + " " + in.string() + " ";
    // These options must say the same as the settings above: rate 48000, index 3 at 0.6, index 8
    // at 0.4. Change one and the other has to follow.
    const std::string options = " --rate 48000 --block 512 --param 3=0.6 --param 8=0.4 --seed 99";

    const auto single = kDir / "vst-render-single.f32";
    ASSERT_EQ(runRender(common + single.string() + options), 0);
    EXPECT_EQ(readFloats(single), kernelRender<float>(input, 99, settings, 512));

    const auto twice = kDir / "vst-render-double.f32";
    ASSERT_EQ(runRender(common + twice.string() + options + " --double"), 0);
    EXPECT_EQ(readFloats(twice), kernelRender<double>(input, 99, settings, 512));
}

// The exit codes separate two kinds of failure. A command line that can't be parsed ends with 2
// before anything is opened; one that parses but fails while it is carried out ends with 1, from
// the exception handler in main.
TEST(VstRender, RefusesBadCommandLines) {
    const auto in = kDir / "vst-render-short.f32";
    writeFloats(in, {0.1f, 0.2f, 0.3f});  // one and a half frames
    const std::string plugin = TANDREL_VST_PLUGIN;
    const std::string out = (kDir / "vst-render-refused.f32").string();
    EXPECT_EQ(runRender(""), 2);
    EXPECT_EQ(runRender(plugin + " " + in.string()), 2);
    EXPECT_EQ(runRender(plugin + " a b " + out + " --block 0"), 2);
    EXPECT_EQ(runRender(plugin + " a b " + out + " --param 3"), 2);
    EXPECT_EQ(runRender(plugin + " a b " + out + " --rate fast"), 2);
    EXPECT_EQ(runRender(plugin + " a " + out + " --loud"), 2);
    EXPECT_EQ(runRender(plugin + " " + in.string() + " " + out), 1);  // not whole frames
    EXPECT_EQ(runRender(plugin + " /nonexistent.f32 " + out), 1);
    EXPECT_EQ(runRender("/nonexistent.so " + in.string() + " " + out), 1);
}

}  // namespace
}  // namespace tandrel
