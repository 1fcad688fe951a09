// The renderer's output against the kernel run directly, bit for bit, and the
// conversions around it.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>

#include <cmath>

#include "RendererHarness.h"
#include "cli/AudioFile.h"
#include "cli/CliError.h"
#include "cli/Progress.h"
#include "cli/SampleQuantiser.h"
#include "params/PluginIdentity.h"

namespace tandrel::cli::test {
namespace {

// A -p argument and what it must set.
struct Setting {
    // The text goes to -p as it stands, while index and value go into the reference's parameters.
    // The two must describe the same setting, or the comparison fails for no fault of the
    // renderer.
    const char* text;
    std::size_t index;
    float value;
};

// One run of the renderer and its reference. Block size and seed go to both sides; doublePrecision
// sets the sample type of the input file, the --precision option and the type used in the
// comparison.
struct BitExactCase {
    const char* name;
    int channels;
    int sampleRate;
    int block;
    bool doublePrecision;
    unsigned seed;
    std::vector<Setting> params;
};

// Cases print as their names in test output.
void PrintTo(const BitExactCase& c, std::ostream* os) { *os << c.name; }

class RendererMatchesKernel : public ::testing::TestWithParam<BitExactCase> {};

// Renders a file through the command line, then runs the kernel directly on the same samples and
// compares bits. The 20011 frames leave 43 over in blocks of 512 or 64 and 211 in blocks of 300;
// with blocks of one frame nothing is left over.
TEST_P(RendererMatchesKernel, BitForBit) {
    const BitExactCase& c = GetParam();
    ScratchDir dir;
    const int format = SF_FORMAT_WAV | (c.doublePrecision ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
    // Lengths that leave a short last block.
    const Audio signal = testSignal(20011, c.channels, c.sampleRate);
    writeAudio(dir / "in.wav", signal, format);

    std::vector<std::string> args{"-q", "--block", std::to_string(c.block), "--seed",
                                  std::to_string(c.seed)};
    if (c.doublePrecision) args.insert(args.end(), {"--precision", "double"});
    // Built up beside the argument list, so that settings a case does not name keep their defaults
    // on both sides.
    ParameterValues values = defaultParameterValues();
    for (const Setting& p : c.params) {
        args.insert(args.end(), {"-p", p.text});
        values[p.index] = p.value;
    }
    args.insert(args.end(), {dir / "in.wav", dir / "out.wav"});
    const RunResult run = runRenderer(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Generic over the sample type; the argument's value is ignored and only its type is used, so
    // that float and double share one set of checks.
    auto check = [&](auto sampleTag) {
        using Sample = decltype(sampleTag);
        // The reference starts from the samples read back, not from the generated signal. That
        // signal is in double, and a float file has already rounded it before the renderer sees
        // it.
        const ReadBack<Sample> in = readAudio<Sample>(dir / "in.wav");
        const ReadBack<Sample> out = readAudio<Sample>(dir / "out.wav");
        // Two channels come out for one-channel input as well; MonoFeedsBoth relies on this.
        EXPECT_EQ(out.info.channels, 2);
        EXPECT_EQ(out.info.frames, in.info.frames);
        EXPECT_EQ(out.info.format, format);
        const std::vector<Sample> expected =
            kernelReference(in.samples, c.channels, c.sampleRate, values, c.block, c.seed);
        // -1 means that no sample differs; anything else is the place of the first difference.
        EXPECT_EQ(firstBitDifference(out.samples, expected), -1);
    };
    if (c.doublePrecision)
        check(double{});
    else
        check(float{});
}

// Names in any case, as a user types them.
const std::vector<Setting> kBusy{{"High=0.8", kHigh, 0.8f},   {"hmid=0.3", kHMid, 0.3f},
                                 {"BASS=0.9", kBass, 0.9f},   {"highf=0.35", kHighF, 0.35f},
                                 {"LMidF=0.7", kLMidF, 0.7f}, {"Thresh=0.3", kThresh, 0.3f},
                                 {"fADER=0.9", kFader, 0.9f}};

// The last argument makes the case name part of the test name, so names must be unique and hold
// only letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererMatchesKernel,
    ::testing::Values(BitExactCase{"Defaults", 2, 44100, 512, false, 1, {}},
                      BitExactCase{"BusyOddBlock", 2, 48000, 300, false, 7, kBusy},
                      BitExactCase{"BusyDouble", 2, 96000, 512, true, 99, kBusy},
                      BitExactCase{"MonoFeedsBoth", 1, 44100, 64, false, 3, kBusy},
                      BitExactCase{
                          "OneFrameBlocks", 2, 22050, 1, true, 5, {{"Fader=0.2", kFader, 0.2f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RendererInPlace, OutputMayBeTheInput) {
    ScratchDir dir;
    writeAudio(dir / "take.wav", testSignal(5000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Read before the render, because afterwards the path holds the processed audio and the input
    // is gone.
    const auto original = readAudio<float>(dir / "take.wav").samples;
    // A mode that a new file would not get under a common umask such as 022, which gives 0644.
    // Finding 0640 afterwards shows that it was carried over from the old file.
    std::filesystem::permissions(dir / "take.wav", std::filesystem::perms(0640));
    const RunResult run = runRenderer({"-q", dir / "take.wav", dir / "take.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto expected = kernelReference(original, 2, 44100, defaultParameterValues(), 512, 1);
    EXPECT_EQ(firstBitDifference(readAudio<float>(dir / "take.wav").samples, expected), -1);
    // The folder holds nothing but the take, so no temporary was left behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(std::filesystem::status(dir / "take.wav").permissions(),
              std::filesystem::perms(0640));
}

// An OUTPUT that is a symbolic link is written through to the file it names,
// by way of a temporary in that file's folder; the link stays a link.
TEST(RendererInPlace, WritesThroughSymbolicLinks) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "takes");
    writeAudio(dir / "takes/take.wav", testSignal(5000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto original = readAudio<float>(dir / "takes/take.wav").samples;
    // A relative target is resolved from the folder of the link, not from the working directory,
    // so this names takes/take.wav inside the scratch folder. chain.wav below then reaches the
    // same file through two links.
    std::filesystem::create_symlink("takes/take.wav", dir / "link.wav");
    std::filesystem::create_symlink(dir / "link.wav", dir / "chain.wav");
    // Names a file that does not exist yet; rendering to this link must create it in takes.
    std::filesystem::create_symlink("takes/new.wav", dir / "dangling.wav");

    // The order of the two renders matters. The first replaces take.wav through the chain, and the
    // second reads that result through link.wav, so new.wav ends up processed twice.
    ASSERT_EQ(runRenderer({"-q", dir / "chain.wav", dir / "chain.wav"}).exitCode, 0);
    ASSERT_EQ(runRenderer({"-q", dir / "link.wav", dir / "dangling.wav"}).exitCode, 0);

    const auto once = kernelReference(original, 2, 44100, defaultParameterValues(), 512, 1);
    EXPECT_EQ(firstBitDifference(readAudio<float>(dir / "takes/take.wav").samples, once), -1);
    // Feeding the first result back in is exact, because the files hold 32-bit floats and nothing
    // is rounded between the passes.
    const auto twice = kernelReference(once, 2, 44100, defaultParameterValues(), 512, 1);
    EXPECT_EQ(firstBitDifference(readAudio<float>(dir / "takes/new.wav").samples, twice), -1);
    for (const char* link : {"link.wav", "chain.wav", "dangling.wav"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
    // Neither folder may keep a temporary: this one holds the links, and takes, checked next,
    // holds the files they lead to.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"chain.wav", "dangling.wav", "link.wav", "takes"}));
    EXPECT_EQ(directoryEntries(dir.path() / "takes"),
              (std::vector<std::string>{"new.wav", "take.wav"}));
}

// Rendering in place gives the path a new file: another hard link to the old
// one keeps the old audio.
TEST(RendererInPlace, OtherHardLinksKeepTheOldAudio) {
    ScratchDir dir;
    writeAudio(dir / "take.wav", testSignal(3000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::filesystem::create_hard_link(dir / "take.wav", dir / "other.wav");
    const std::string before = slurp(dir / "take.wav");
    ASSERT_EQ(runRenderer({"-q", dir / "take.wav", dir / "take.wav"}).exitCode, 0);
    // Compared inside EXPECT_TRUE, so a failure does not print two binary files.
    EXPECT_TRUE(slurp(dir / "other.wav") == before);
    EXPECT_FALSE(slurp(dir / "take.wav") == before);
    // The old file is left with one name, which shows that take.wav now refers to a different file
    // and was not overwritten in place.
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "other.wav"), 1u);
}

// A target name of the longest length a file name may have is still written
// through a temporary beside it: the audio output, a saved preset and a plot.
TEST(RendererInPlace, LongestFileNamesCanBeWritten) {
    ScratchDir dir;
    const long nameMax = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // The names below are 255 bytes long. pathconf returns -1 when it has no limit to report,
    // which fails here too.
    ASSERT_GE(nameMax, 255);
    // 251 letters and an extension of 4 make exactly 255, so a temporary named by adding anything
    // to the target's name could not be created.
    const std::string stem(255 - 4, 'n');
    writeAudio(dir / "in.wav", testSignal(100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string audioName = stem + ".wav", presetName = stem + ".fxp",
                      plotName = stem + ".svg";
    const RunResult run = runRenderer({"-q", "--save-preset", dir / presetName, "--plot",
                                       dir / plotName, dir / "in.wav", dir / audioName});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected names are in alphabetical order: in.wav first, then the three long names, which
    // differ only in fxp, svg and wav.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", presetName, plotName, audioName}));
    EXPECT_EQ(readAudio<int>(dir / audioName).info.frames, 100);
}

// A new output gets the permissions a plain open would give it.
TEST(RendererInPlace, NewOutputFollowsTheUmask) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // umask can be read only by setting it, so it is cleared and put back at once. The renderer
    // inherits the restored mask: with 022 the output must have mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(runRenderer({"-q", dir / "in.wav", dir / "out.wav"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::status(dir / "out.wav").permissions(),
              std::filesystem::perms(0666 & ~mask));
}

// Containers by extension, samples as the input unless -b says otherwise.
TEST(RendererFormats, ContainerFromExtensionSamplesFromInput) {
    struct Case {
        int inputFormat;
        std::string output;
        std::vector<std::string> extra;
        int expectedFormat;
    };
    // Float input to FLAC becomes 24-bit, because FLAC stores integer samples only. The rows also
    // cover extensions in capitals, the short .aif, and -b with its value joined on.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "o.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "o.WAV",
         {"-b", "float"},
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "o.aif", {"-b", "16"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "o.wav", {"-b24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // One-channel input, while each output below is expected to have two channels.
        Audio signal = testSignal(3000, 1);
        for (double& x : signal.samples) x *= 0.5;  // within full scale for every format
        // The name says nothing about the container, so the input has to be recognised by its
        // contents.
        writeAudio(dir / "in.src", signal, c.inputFormat);
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {dir / "in.src", dir / c.output});
        const RunResult run = runRenderer(args);
        ASSERT_EQ(run.exitCode, 0) << c.output << ": " << run.err;
        const auto out = readAudio<float>(dir / c.output);
        EXPECT_EQ(out.info.format, c.expectedFormat) << c.output;
        EXPECT_EQ(out.info.channels, 2) << c.output;
        EXPECT_EQ(out.info.frames, 3000) << c.output;
    }
}

// A WAV output that fits 4 GiB is a plain WAV file, byte for byte what
// libsndfile writes for the samples (no RF64 or extensible header).
TEST(RendererFormats, ShortWavIsPlainWav) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(7000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(runRenderer({"-q", dir / "in.wav", dir / "out.wav"}).exitCode, 0);
    const auto expected = kernelReference(readAudio<float>(dir / "in.wav").samples, 2, 44100,
                                          defaultParameterValues(), 512, 1);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open((dir / "plain.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // libsndfile adds a PEAK chunk to float WAV files by default, and that chunk carries a time
    // stamp, so files written at different moments could differ. It is switched off before the
    // first sample is written.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The software string is stored in the file too, so it must match the renderer's own to the
    // byte.
    sf_set_string(f, SF_STR_SOFTWARE, (std::string("tandrel-render ") + kVersionText).c_str());
    ASSERT_EQ(sf_writef_float(f, expected.data(), 7000), 7000);
    // Closing completes the sizes in the header, so it has to come before the file is read for
    // comparison.
    ASSERT_EQ(sf_close(f), 0);
    EXPECT_TRUE(slurp(dir / "out.wav") == slurp(dir / "plain.wav"));
}

// A WAV output past 4 GiB is written as RF64 from its first bytes on. The
// render of 25,000 s is interrupted once the header is there.
TEST(RendererFormats, LongWavIsWrittenAsRf64) {
    ScratchDir dir;
    // 25,000 s at 44.1 kHz are 1,102,500,000 frames.
    writeSparseMonoAu(dir / "long.au", 1102500000);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(TANDREL_RENDER, TANDREL_RENDER, "-q", (dir / "long.au").c_str(),
              (dir / "out.wav").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running destructors, so the
        // scratch folder still belongs to the parent alone.
        _exit(127);
    }
    std::string header;
    // Polls for the temporary, with 5000 pauses of 1 ms at most. The file can be visible before
    // its header is written, so a result shorter than four bytes means another try.
    for (int i = 0; i < 5000 && header.size() < 4; ++i) {
        for (const std::string& name : dir.entries())
            if (name.rfind(".tdrl-", 0) == 0) header = slurp(dir / name).substr(0, 4);
        usleep(1000);
    }
    kill(pid, SIGINT);
    int status = 0;
    // Waits for the renderer to end before the folder is listed, since its temporary may still be
    // there until then.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "finished before the interrupt";
    EXPECT_EQ(header, "RF64");
    // The temporary seen while polling is gone although the process died from the signal, so an
    // interrupted render removes its unfinished output.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.au"});
}

// The container for a length: WAV grows into RF64, a container whose sizes
// are 32 bits is refused past 4 GiB, one of unknown length is checked while
// it is written.
TEST(RendererFormats, ContainerFitsTheLength) {
    // format is what was asked for, container and sample type in one number as libsndfile combines
    // them; expectedFormat is what the length turns it into.
    struct Case {
        std::string path;
        int format;
        std::int64_t frames;
        int expectedFormat;  // 0: refused
        bool downgradesToWav;
    };
    // The largest frame count stands for a length that is not known in advance.
    constexpr std::int64_t kUnknown = SF_COUNT_MAX;
    // Sizes are frames times two channels times the sample size, against a limit of 4,294,967,296
    // bytes. In 16-bit, 1,000,000,000 frames take 4.0 GB and stay WAV, while 1,102,500,000 take
    // 4.41 GB and become RF64. In 24-bit AIFF, 700,000,000 frames take 4.2 GB and fit, but
    // 800,000,000 take 4.8 GB and are refused. W64 and CAF have 64-bit sizes and are kept at any
    // of these lengths.
    const Case cases[] = {
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000000000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         false},
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1102500000, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
         false},
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 300000000, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE,
         false},
        {"o.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kUnknown, SF_FORMAT_RF64 | SF_FORMAT_FLOAT,
         true},
        {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 700000000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         false},
        {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 800000000, 0, false},
        {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kUnknown, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         false},
        {"o.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1102500000, SF_FORMAT_W64 | SF_FORMAT_PCM_16,
         false},
        {"o.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1102500000, SF_FORMAT_CAF | SF_FORMAT_FLOAT,
         false},
    };
    for (const Case& c : cases) {
        const OutputFormat asked{c.format & SF_FORMAT_TYPEMASK, c.format & SF_FORMAT_SUBMASK};
        const std::string label = c.path + " " + std::to_string(c.frames);
        if (c.expectedFormat == 0) {
            EXPECT_THROW(formatForLength(c.path, asked, 44100, c.frames), CliError) << label;
            continue;
        }
        const OutputFormat chosen = formatForLength(c.path, asked, 44100, c.frames);
        EXPECT_EQ(chosen.major | chosen.subtype, c.expectedFormat) << label;
        // True in one row only, WAV of unknown length: it has to start as RF64 because it might
        // pass the limit, yet may turn out short enough for plain WAV.
        EXPECT_EQ(chosen.downgradesToWav, c.downgradesToWav) << label;
    }
}

// 24-bit output is the float output rounded to the nearest step, no dither.
TEST(RendererFormats, TwentyFourBitIsRoundedFloatOutput) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(6000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Both runs use the same settings and differ only in the sample type, so the float file shows
    // what the 24-bit file was rounded from.
    ASSERT_EQ(runRenderer({"-q", "-p", "Fader=1", dir / "in.wav", dir / "f.wav"}).exitCode, 0);
    ASSERT_EQ(
        runRenderer({"-q", "-p", "Fader=1", "-b", "24", dir / "in.wav", dir / "i.wav"}).exitCode,
        0);
    const auto floats = readAudio<float>(dir / "f.wav").samples;
    const auto ints = readAudio<int>(dir / "i.wav").samples;
    ASSERT_EQ(floats.size(), ints.size());
    for (std::size_t i = 0; i < floats.size(); ++i) {
        // One 24-bit step is 1/8388608, so 0.5 becomes 4194304. The product is formed in double,
        // where scaling a float by a power of two is exact, and nearbyint sends halves to the even
        // step by default.
        const double step = std::nearbyint(static_cast<double>(floats[i]) * 8388608.0);
        // libsndfile returns 24-bit samples in the upper bits of an int, so dividing by 256
        // recovers the step. The clamp is needed at the top: 1.0 would be 8388608, one more than
        // 24 bits can hold.
        ASSERT_EQ(ints[i] / 256, static_cast<int>(std::clamp(step, -8388608.0, 8388607.0))) << i;
    }
}

TEST(SampleQuantiser, ClipsNeverWraps) {
    struct Case {
        int bits;
        double x;
        std::int32_t expected;
    };
    // Full scale is not symmetric: -1.0 has a step of its own, while 1.0 lands on the last one
    // below it. NaN becomes 0. The 32-bit minimum is written as a subtraction because 2147483648
    // does not fit an int.
    const Case cases[] = {
        {24, 0.0, 0},          {24, 0.5, 4194304},          {24, -1.0, -8388608},
        {24, 1.0, 8388607},    {24, 3.5, 8388607},          {24, -7.0, -8388608},
        {24, 1e300, 8388607},  {24, -INFINITY, -8388608},   {24, NAN, 0},
        {32, 2.0, 2147483647}, {32, -2.0, -2147483647 - 1}, {24, 1.5 / 8388608.0, 2},
    };
    for (const Case& c : cases) {
        // A new quantiser for each value; exact results can be expected because dither applies
        // only below 24 bits.
        SampleQuantiser q(c.bits, 1, true);
        EXPECT_EQ(q.quantise(c.x), c.expected) << c.bits << " bits, x = " << c.x;
    }
    // Here dither is active, and 1000 draws at each end check that no dither value carries an
    // overloaded sample past the limits or round to the other sign.
    SampleQuantiser sixteen(16, 1, true);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(sixteen.quantise(5.0), 32767);
        EXPECT_EQ(sixteen.quantise(-5.0), -32768);
    }
}

// Below 24 bits: triangular dither of one step peak, mean zero, repeatable.
TEST(SampleQuantiser, SixteenBitDitherIsTriangular) {
    // Two quantisers with equal arguments run in step; the loop requires the same output from both
    // at each draw, which is what makes a render repeatable.
    SampleQuantiser q(16, 9, true), again(16, 9, true);
    const double x = 0.25 / 32768.0;  // a quarter step above zero
    int histogram[3] = {0, 0, 0};
    double sum = 0.0;
    constexpr int kDraws = 200000;
    for (int i = 0; i < kDraws; ++i) {
        const std::int32_t v = q.quantise(x);
        ASSERT_EQ(v, again.quantise(x));
        // These bounds also protect the histogram: v + 1 is an index only while v is -1, 0 or 1,
        // so the test must stop here and not merely record a failure.
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        ++histogram[v + 1];
        sum += v;
    }
    // TPDF on (-1, 1) around 0.25 rounds to -1, 0, 1 with 1/32, 22/32, 9/32.
    EXPECT_NEAR(histogram[0] / double(kDraws), 1.0 / 32, 0.003);
    // Dither below -0.75 gives -1 and dither above 0.25 gives 1. Under a triangle of height 1
    // those tails have areas 0.25 * 0.25 / 2 = 1/32 and 0.75 * 0.75 / 2 = 9/32, which leaves 22/32
    // for zero.
    EXPECT_NEAR(histogram[1] / double(kDraws), 22.0 / 32, 0.005);
    EXPECT_NEAR(histogram[2] / double(kDraws), 9.0 / 32, 0.005);
    // 9/32 less 1/32 is 0.25, the input in steps: on average the dithered output keeps a level
    // smaller than one step.
    EXPECT_NEAR(sum / kDraws, 0.25, 0.01);
}

TEST(RendererReport, SummaryLinePerFile) {
    ScratchDir dir;
    writeAudio(dir / "a.wav", testSignal(44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const RunResult run = runRenderer({dir / "a.wav", dir / "b.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress bar when stderr is not a terminal
    // Speed and levels vary from run to run, so only the fixed parts of the line are matched.
    // 44100 frames at the signal's default rate make the 1.00 s.
    EXPECT_NE(run.out.find("a.wav -> " + dir / "b.wav" + ": 1.00 s, in "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" dBTP, out "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("x real time\n"), std::string::npos) << run.out;
    EXPECT_EQ(runRenderer({"-q", dir / "a.wav", dir / "c.wav"}).out, "");
}

TEST(RendererReport, HelpAndParameterList) {
    const RunResult help = runRenderer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: tandrel-render [options] INPUT OUTPUT\n", 0), 0u) << help.out;
    const RunResult list = runRenderer({"--list-params"});
    EXPECT_EQ(list.exitCode, 0);
    // The rows are matched with their spacing and line end, so the column layout is fixed as well:
    // index, name, default value, then a group, which Fader does not have.
    EXPECT_NE(list.out.find("    0  High       0.50  eq\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    8  Thresh     1.00  dyn\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    9  Fader      0.50\n"), std::string::npos) << list.out;
}

TEST(RendererReport, ProgressLineFitsAndTells) {
    struct Case {
        double fraction, speed, left;
        int width;
        std::string expected;
    };
    // The expected lines are 49, 39 and 19 characters for widths of 50, 40 and 20. The first bar
    // has 22 cells, and 0.45 of them is 9.9, drawn as 9: a cell is filled once it is complete.
    // With no speed and an infinite time left, the last row shows the bar and the percentage
    // alone.
    const Case cases[] = {
        {0.45, 182.34, 12.4, 50, "[#########-------------]  45%   182.3x  0:12 left"},
        {1.0, 99.0, 0.0, 40, "[############] 100%    99.0x  0:00 left"},
        {0.0, 0.0, INFINITY, 20, "[------------]   0%"},
    };
    for (const Case& c : cases) {
        const std::string line = progressLine(c.fraction, c.speed, c.left, c.width);
        EXPECT_EQ(line, c.expected);
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
    }
}

// On a terminal the bar appears on stderr (and is wiped at the end); -q hides it.
TEST(RendererReport, ProgressBarOnlyOnATerminal) {
    ScratchDir dir;
    // A minute of audio, so that the render lasts long enough for the bar to be drawn.
    writeAudio(dir / "in.wav", testSignal(44100 * 60), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (bool quiet : {false, true}) {
        int terminal = -1;
        // The child gets a pseudo-terminal as its stdin, stdout and stderr, so the renderer finds
        // a terminal there; what it writes to either stream arrives at this one descriptor.
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            // Both runs pass the same number of arguments; --seed=1 repeats the default and so
            // changes nothing.
            const char* q = quiet ? "-q" : "--seed=1";
            execl(TANDREL_RENDER, TANDREL_RENDER, q, (dir / "in.wav").c_str(),
                  (dir / "out.wav").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string seen;
        char buffer[4096];
        // Reads until the child has closed its side, which on Linux shows as an error and not as
        // end of file; the test for more than 0 covers both. This must come before waitpid,
        // because a child blocked on a full terminal buffer would never exit.
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        close(terminal);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
        // A bar counts as seen when there is a percentage and also the wipe: a carriage return
        // followed by the terminal code that erases to the end of the line.
        const bool bar =
            seen.find("%") != std::string::npos && seen.find("\r\033[K") != std::string::npos;
        EXPECT_EQ(bar, !quiet) << seen;
    }
}

}  // namespace
}  // namespace tandrel::cli::test
