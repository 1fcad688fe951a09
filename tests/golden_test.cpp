// Every golden scenario through the kernel: each output bit and the final state.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <string>

#include "GoldenScenario.h"
#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/StripKernel.h"

namespace tandrel {
namespace {

using golden::Block;
using golden::Scenario;

// Each folder under the golden directory becomes one test per buffer layout and supported
// encoding. The test loads the scenario, lets its first block choose the rules, and seeds a single
// kernel that runs all the blocks in order, so state carries from block to block. Each block is
// checked as it is run, and the kernel's fields are compared after the last one. The order of
// these enumerators matters, because scenarioTestName uses their values as indices into its list
// of names.
enum class BufferLayout { Separate, InPlace, Crossed };

using test::bitsOf;

// Runs one block of samples starting at `offset` in the scenario's streams and
// checks the outputs bit for bit.
template <class Kernel, class Sample>
void runBlock(Kernel& kernel, const Block& block, const std::vector<Sample>& inL,
              const std::vector<Sample>& inR, const std::vector<Sample>& expL,
              const std::vector<Sample>& expR, std::size_t& offset, BufferLayout layout,
              int blockIndex) {
    // A zero or negative count moves no samples here, but the kernel still receives the count
    // unchanged, so its own handling of such calls is tested.
    const std::size_t n = block.frames > 0 ? static_cast<std::size_t>(block.frames) : 0;
    ASSERT_LE(offset + n, inL.size() + (n == 0 ? 1 : 0)) << "block " << blockIndex;
    // One spare sample past the block proves nothing is written beyond N,
    // and an empty block proves nothing is written at all.
    const Sample canary = static_cast<Sample>(-123.25);
    // All four buffers end in the canary, inputs included, so the check past the end works
    // whichever pair serves as output. Its value is exact in float and in double.
    std::vector<Sample> a(n + 1, canary), b(n + 1, canary), c(n + 1, canary), d(n + 1, canary);
    std::copy_n(inL.begin() + static_cast<std::ptrdiff_t>(offset), n, a.begin());
    std::copy_n(inR.begin() + static_cast<std::ptrdiff_t>(offset), n, b.begin());
    Sample *outL = c.data(), *outR = d.data();
    if (layout == BufferLayout::InPlace) {
        outL = a.data();
        outR = b.data();
    } else if (layout == BufferLayout::Crossed) {
        // This layout passes only if the kernel has read both inputs of a frame before it writes
        // either output.
        outL = b.data();  // left output over the right input
        outR = a.data();
    }

    typename Kernel::Settings settings;
    settings.values = block.values;
    if (block.auRules) {
        // The type of the sample rate tells the two kernels apart: double under Audio Unit rules,
        // float under VST rules. The test is made at compile time because each branch fits only
        // its own Settings.
        if constexpr (std::is_same_v<decltype(settings.sampleRate), double>) {
            settings.sampleRate = block.auRate();
            // The guard's scope ends with this branch, so the comparisons below run in the normal
            // floating-point mode.
            test::ScopedFlushToZero ftz;
            kernel.process(a.data(), b.data(), outL, outR,
                           static_cast<typename Kernel::FrameCount>(block.frames), settings);
        }
    } else {
        if constexpr (std::is_same_v<decltype(settings.sampleRate), float>) {
            settings.sampleRate = block.vstRate();
            kernel.process(a.data(), b.data(), outL, outR,
                           static_cast<typename Kernel::FrameCount>(block.frames), settings);
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(bitsOf(outL[i]), bitsOf(expL[offset + i]))
            << "left, block " << blockIndex << " frame " << i << ": " << outL[i] << " vs "
            << expL[offset + i];
        ASSERT_EQ(bitsOf(outR[i]), bitsOf(expR[offset + i]))
            << "right, block " << blockIndex << " frame " << i << ": " << outR[i] << " vs "
            << expR[offset + i];
    }
    ASSERT_EQ(bitsOf(outL[n]), bitsOf(canary)) << "written past the block " << blockIndex;
    ASSERT_EQ(bitsOf(outR[n]), bitsOf(canary)) << "written past the block " << blockIndex;
    // The offset moves on only after every check has passed, and an empty block leaves it where it
    // was.
    offset += n;
}

// Floating-point fields are stored as the hexadecimal digits of their bit patterns, which avoids
// any rounding through decimal text.
std::uint64_t hexBits(const std::string& s) { return std::stoull(s, nullptr, 16); }

template <class Rules>
void checkFinalState(const StripKernel<Rules>& k, const Scenario& s) {
    // A field missing from the scenario makes at() throw, so it fails the test instead of being
    // skipped. The expectations below are not fatal, so one run reports every field that differs.
    const auto& f = s.finalState;
    EXPECT_EQ(k.noiseStateL, std::stoul(f.at("noiseStateL")));
    EXPECT_EQ(k.noiseStateR, std::stoul(f.at("noiseStateR")));
    EXPECT_EQ(bitsOf(k.fader.faderGainPrev), hexBits(f.at("faderGainPrev")));
    EXPECT_EQ(bitsOf(k.fader.faderGainNew), hexBits(f.at("faderGainNew")));
    EXPECT_EQ(bitsOf(k.heldSampleL), hexBits(f.at("heldSampleL")));
    EXPECT_EQ(bitsOf(k.heldSampleR), hexBits(f.at("heldSampleR")));
    EXPECT_EQ(k.clippedHighL, f.at("clippedHighL") == "1");
    EXPECT_EQ(k.clippedLowL, f.at("clippedLowL") == "1");
    EXPECT_EQ(k.clippedHighR, f.at("clippedHighR") == "1");
    EXPECT_EQ(k.clippedLowR, f.at("clippedLowR") == "1");
    EXPECT_EQ(bitsOf(k.dynamics.slowPhase), hexBits(f.at("slowPhase")));
    EXPECT_EQ(bitsOf(k.dynamics.fastPhase), hexBits(f.at("fastPhase")));
}

template <class Rules>
void runScenario(const Scenario& s, BufferLayout layout, Encoding encoding) {
    StripKernel<Rules> kernel(encoding);
    // The seeds go in before the first block, since the noise sequence and with it the last bits
    // of the output depend on them.
    kernel.noiseStateL = s.seedL;
    kernel.noiseStateR = s.seedR;
    // Float and double blocks read from separate streams, so each kind keeps its own position.
    std::size_t offset32 = 0, offset64 = 0;
    int index = 0;
    for (const Block& b : s.blocks) {
        if (b.isDouble) {
            if constexpr (Rules::kHasDoublePath)
                runBlock(kernel, b, s.inL64, s.inR64, s.expL64, s.expR64, offset64, layout, index);
            else
                FAIL() << "double block under Audio Unit rules";
        } else {
            runBlock(kernel, b, s.inL32, s.inR32, s.expL32, s.expR32, offset32, layout, index);
        }
        // A failed ASSERT only leaves runBlock. Without this check the following blocks would run
        // from a stale offset and bury the first error.
        if (::testing::Test::HasFatalFailure()) return;
        ++index;
    }
    // Both streams must be used up, or expected samples would go unchecked.
    EXPECT_EQ(offset32, s.expL32.size());
    EXPECT_EQ(offset64, s.expL64.size());
    checkFinalState(kernel, s);
}

using ScenarioRun = std::tuple<std::string, BufferLayout, Encoding>;

// Every scenario, buffer layout and encoding this processor runs.
class GoldenScenarioTest : public ::testing::TestWithParam<ScenarioRun> {};

TEST_P(GoldenScenarioTest, MatchesEveryBit) {
    const auto& [name, layout, encoding] = GetParam();
    const Scenario s = golden::loadScenario(std::string(TANDREL_GOLDEN_DIR) + "/" + name);
    ASSERT_FALSE(s.blocks.empty());
    if (s.blocks.front().auRules)
        runScenario<AuRules>(s, layout, encoding);
    else
        runScenario<VstRules>(s, layout, encoding);
}

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TANDREL_GOLDEN_DIR))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting keeps the order of the tests the same between runs
    // and machines.
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// two folders that differ only in punctuation, such as a-b and a_b, would collide.
std::string scenarioTestName(const ::testing::TestParamInfo<ScenarioRun>& info) {
    std::string n = std::get<0>(info.param);
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    static const char* const layouts[] = {"Separate", "InPlace", "Crossed"};
    return n + "_" + layouts[static_cast<int>(std::get<1>(info.param))] + "_" +
           encodingName(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenScenarioTest,
                         ::testing::Combine(::testing::ValuesIn(scenarioNames()),
                                            ::testing::Values(BufferLayout::Separate,
                                                              BufferLayout::InPlace,
                                                              BufferLayout::Crossed),
                                            ::testing::ValuesIn(supportedEncodings())),
                         scenarioTestName);

// Tests are made from whatever folders are found, so a missing one would just give fewer tests.
// Change the count when adding a scenario.
TEST(GoldenScenarios, AllElevenPresent) { EXPECT_EQ(scenarioNames().size(), 11u); }

}  // namespace
}  // namespace tandrel
