// tandrel-render against the VST plug-in itself: the same input, parameters,
// block size and seed through the plug-in's binary interface (vst-render, our
// test host) give the same bits as the renderer.

#include <gtest/gtest.h>

#include "RendererHarness.h"

namespace tandrel::cli::test {
namespace {

// One set-up given to both programs. The parameter values stay as text, so each program does its
// own parsing of the same characters.
struct VstCase {
    const char* name;
    int channels;
    int sampleRate;
    int block;
    bool doublePrecision;
    unsigned seed;
    std::vector<std::pair<std::size_t, const char*>> params;  // index, value text
};

void PrintTo(const VstCase& c, std::ostream* os) { *os << c.name; }

class RendererMatchesPlugin : public ::testing::TestWithParam<VstCase> {};

// Renders one signal twice, through the plug-in's host and through the renderer, and compares the
// float output of both bit for bit.
TEST_P(RendererMatchesPlugin, BitForBit) {
    const VstCase& c = GetParam();
    ScratchDir dir;
    // 30001 frames leave a short last block at each block size used below, for example 90 blocks
    // of 333 and 31 frames over.
    writeAudio(dir / "in.wav", testSignal(30001, c.channels, c.sampleRate),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    // The plug-in's host takes raw interleaved stereo float32.
    const std::vector<float> input = readAudio<float>(dir / "in.wav").samples;
    std::vector<float> stereo;
    // Steps one frame at a time and takes its first and last sample. For stereo these are left and
    // right; for mono both are the same sample, so it feeds both sides.
    for (std::size_t i = 0; i < input.size(); i += static_cast<std::size_t>(c.channels)) {
        stereo.push_back(input[i]);
        stereo.push_back(input[i + static_cast<std::size_t>(c.channels) - 1]);
    }
    // The stream is a temporary, closed at the end of this statement, so the data is on disk
    // before the host starts.
    std::ofstream(dir / "in.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(stereo.data()),
               static_cast<std::streamsize>(stereo.size() * sizeof(float)));

    std::string command = std::string(TANDREL_VST_RENDER) + " " + TANDREL_VST_PLUGIN + " " +
                          dir / "in.f32" + " " + dir / "out.f32" + " --rate " +
                          std::to_string(c.sampleRate) + " --block " + std::to_string(c.block) +
                          " --seed " + std::to_string(c.seed) +
                          (c.doublePrecision ? " --double" : "");
    std::vector<std::string> args{"-q",
                                  "--block",
                                  std::to_string(c.block),
                                  "--seed",
                                  std::to_string(c.seed),
                                  "--precision",
                                  c.doublePrecision ? "double" : "single"};
    // The host takes a parameter by index and the renderer by name, so the order of kParameters
    // must match the plug-in's numbering.
    for (const auto& [index, value] : c.params) {
        command += " --param " + std::to_string(index) + "=" + value;
        args.insert(args.end(), {"-p", std::string(kParameters[index].name) + "=" + value});
    }
    // The host must have succeeded before its output is read below.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    args.insert(args.end(), {dir / "in.wav", dir / "out.wav"});
    const RunResult run = runRenderer(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string raw = slurp(dir / "out.f32");
    // The bytes are copied into real floats rather than read through a cast pointer, which would
    // break the aliasing rules.
    std::vector<float> plugin(raw.size() / sizeof(float));
    std::memcpy(plugin.data(), raw.data(), plugin.size() * sizeof(float));
    // The input file is float and no -b is given, so the renderer writes float even with double
    // precision, and the two outputs can be compared directly.
    EXPECT_EQ(firstBitDifference(readAudio<float>(dir / "out.wav").samples, plugin), -1);
}

// The cases cover both precisions, mono input, and block sizes that are not powers of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererMatchesPlugin,
    ::testing::Values(
        VstCase{"Defaults", 2, 44100, 512, false, 1, {}},
        VstCase{
            "BusyOddBlock",
            2,
            48000,
            333,
            false,
            11,
            {{kHigh, "0.8"}, {kBass, "0.9"}, {kHMidF, "0.2"}, {kThresh, "0.3"}, {kFader, "0.85"}}},
        VstCase{"BusyDouble",
                2,
                96000,
                256,
                true,
                4,
                {{kLMid, "0.1"}, {kBassF, "0.75"}, {kThresh, "0.45"}, {kFader, "0.7"}}},
        VstCase{"Mono", 1, 44100, 100, false, 8, {{kHigh, "0.3"}, {kFader, "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tandrel::cli::test
