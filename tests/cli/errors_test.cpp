// Every way a run can fail: one line naming the file or option and the cause,
// the right exit code, and nothing left behind (no output, no temporary).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "RendererHarness.h"
#include "cli/Preset.h"

namespace tandrel::cli::test {
namespace {

// Runs the renderer as a separate process into one failure after another and checks the exit code,
// the message and the files left behind. For each row of a table, the parameterised test prepares
// a scratch directory, records its contents, expands the "@" paths, runs the program and compares
// the directory with the record. The preparation must come before the record, or its own files
// would count as leftovers. Separate tests cover what a row cannot express: a render stopped by a
// signal, and batches where one input fails or two inputs collide.
struct ErrorCase {
    const char* name;
    // May be null when the case needs no files; the test checks before calling, since calling an
    // empty std::function throws.
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> args;  // "@x" stands for the file x in the scratch directory
    int exitCode;
    // Only the beginning of the line is compared, so a message may go on after this text.
    std::string message;  // expected after "tandrel-render: "; "@" expands as above
    // Handed to runRenderer. The disk-full cases set 100000, and the others keep 0.
    long fileSizeLimit = 0;
};

// The size matters: 50000 float samples of 4 bytes are at least 200,000 bytes, so both the
// 100000-byte limit and the cut to 100000 bytes fall inside the audio data.
void stereoWav(const ScratchDir& dir) {
    writeAudio(dir / "in.wav", testSignal(50000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// Must stay above the table. Objects in one source file are initialised in the order of their
// definitions, and a row's message is built from this string.
const std::string kValid =
    "(valid: High, HMid, LMid, Bass, HighF, HMidF, LMidF, BassF, Thresh, Fader)";

// Exit code 2 marks a command line that is refused, including paths that name the same file twice;
// 1 marks a file that cannot be read, rendered, written or replaced. The names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
const ErrorCase kCases[] = {
    {"UnknownOption",
     stereoWav,
     {"--frobnicate", "@in.wav", "@out.wav"},
     2,
     "unknown option '--frobnicate' (see --help)"},
    {"UnknownParameter",
     stereoWav,
     {"-p", "Treble=0.5", "@in.wav", "@out.wav"},
     2,
     "-p 'Treble=0.5': unknown parameter 'Treble' " + kValid},
    {"ValueAboveOne",
     stereoWav,
     {"-p", "High=1.5", "@in.wav", "@out.wav"},
     2,
     "-p 'High=1.5': value out of range 0..1"},
    {"ValueBelowZero",
     stereoWav,
     {"-pThresh=-0.01", "@in.wav", "@out.wav"},
     2,
     "-p 'Thresh=-0.01': value out of range 0..1"},
    {"ValueNotANumber",
     stereoWav,
     {"--param=Fader=loud", "@in.wav", "@out.wav"},
     2,
     "-p 'Fader=loud': 'loud' is not a number"},
    {"ValueNaN",
     stereoWav,
     {"-p", "Fader=nan", "@in.wav", "@out.wav"},
     2,
     "-p 'Fader=nan': 'nan' is not a number"},
    {"ParameterWithoutValue",
     stereoWav,
     {"-p", "Fader", "@in.wav", "@out.wav"},
     2,
     "-p 'Fader': expected NAME=VALUE"},
    {"BlockZero",
     stereoWav,
     {"--block", "0", "@in.wav", "@out.wav"},
     2,
     "--block: 0 is out of range 1..1048576"},
    {"BadPrecision",
     stereoWav,
     {"--precision", "half", "@in.wav", "@out.wav"},
     2,
     "--precision: 'half' is not one of single, double"},
    {"BadBits",
     stereoWav,
     {"-b", "12", "@in.wav", "@out.wav"},
     2,
     "-b: '12' is not one of 8, 16, 24, 32, float, double"},
    {"MissingOutput", stereoWav, {"@in.wav"}, 2, "@in.wav: missing OUTPUT (or -o DIR)"},
    {"OutputIsADirectory",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // The directory has to exist, otherwise the path would be an ordinary new output name.
         std::filesystem::create_directory(dir / "sub");
     },
     {"@in.wav", "@sub"},
     2,
     "@sub: is a directory (batches write with -o DIR)"},
    {"OutputDirMissing", stereoWav, {"-o", "@nowhere", "@in.wav"}, 2, "@nowhere: not a directory"},
    {"InputMissing",
     nullptr,
     {"@none.wav", "@out.wav"},
     1,
     "cannot read @none.wav: No such file or directory"},
    {"InputNotAudio",
     [](const ScratchDir& dir) { std::ofstream(dir / "in.wav") << "not a sound file at all"; },
     {"@in.wav", "@out.wav"},
     1,
     "cannot read @in.wav: not an audio file libsndfile knows"},
    {"InputTruncated",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // The header is left as written and still announces the full length, so the file opens as
         // audio but ends too early.
         std::filesystem::resize_file(dir / "in.wav", 100000);
     },
     {"@in.wav", "@out.wav"},
     1,
     "cannot read @in.wav: truncated, the file ends before its audio data"},
    {"ThreeChannels",
     [](const ScratchDir& dir) {
         // A well-formed file, so the refusal can only come from the number of channels.
         writeAudio(dir / "in.wav", testSignal(1000, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
     },
     {"@in.wav", "@out.wav"},
     1,
     "cannot render @in.wav: 3 channels; only mono and stereo can be rendered"},
    {"UnknownOutputFormat",
     stereoWav,
     {"@in.wav", "@out.xyz"},
     1,
     "cannot write @out.xyz: unknown output format '.xyz'"},
    {"FormatCannotHoldBits",
     stereoWav,
     {"-b", "float", "@in.wav", "@out.flac"},
     1,
     "cannot write @out.flac: FLAC (Free Lossless Audio Codec) cannot hold -b float at 44100 "
     "Hz (it holds -b 8, 16, 24)"},
    {"OutputDirectoryAbsent",
     stereoWav,
     {"@in.wav", "@absent/out.wav"},
     1,
     "cannot create @absent/out.wav: No such file or directory"},
    {"DiskFull",
     stereoWav,
     {"@in.wav", "@out.wav"},
     1,
     "cannot write @out.wav: File too large",
     100000},
    {"DiskFullInPlace",
     stereoWav,
     {"@in.wav", "@in.wav"},
     1,
     "cannot write @in.wav: File too large",
     100000},
    // An OUTPUT that exists is replaced only when it is a regular file the
    // user may write; a link is followed to the file it names.
    {"OutputIsAFifo",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Nothing reads this FIFO, so opening it for writing in the usual way would block; the
         // type has to be noticed first. A failed ASSERT here leaves only the lambda, and the test
         // body carries on with the failure recorded.
         ASSERT_EQ(mkfifo((dir / "out.wav").c_str(), 0644), 0);
     },
     {"@in.wav", "@out.wav"},
     1,
     "cannot write @out.wav: it is a FIFO, not a regular file"},
    {"OutputLinksToAFifo",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
         // The link's target is relative to the link's own directory. The expected message names
         // the pipe, not out.wav, because the link is followed.
         std::filesystem::create_symlink("pipe", dir / "out.wav");
     },
     {"@in.wav", "@out.wav"},
     1,
     "cannot write @pipe: it is a FIFO, not a regular file"},
    {"BatchOutputIsADirectory",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Creates out as well, which -o needs. The batch takes the output's name from the input,
         // so this directory sits exactly where the result would go. Unlike a single OUTPUT that
         // is a directory, this gives exit code 1.
         std::filesystem::create_directories(dir / "out/in.wav");
     },
     {"-o", "@out", "@in.wav"},
     1,
     "cannot write @out/in.wav: it is a directory, not a regular file"},
    {"OutputIsReadOnly",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         std::filesystem::copy_file(dir / "in.wav", dir / "out.wav");
         // Replaces the whole mode, leaving out.wav readable but without any write permission.
         std::filesystem::permissions(dir / "out.wav", std::filesystem::perms(0444));
     },
     {"@in.wav", "@out.wav"},
     1,
     "cannot replace @out.wav: the file is read-only"},
    {"InPlaceReadOnly",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // The owner can still read the file, so the run gets past reading its input and fails on
         // replacing it.
         std::filesystem::permissions(dir / "in.wav", std::filesystem::perms(0400));
     },
     {"@in.wav", "@in.wav"},
     1,
     "cannot replace @in.wav: the file is read-only"},
    {"SavedPresetIsAFifo",
     [](const ScratchDir& dir) { ASSERT_EQ(mkfifo((dir / "p.fxp").c_str(), 0644), 0); },
     {"--save-preset", "@p.fxp"},
     1,
     "cannot write @p.fxp: it is a FIFO, not a regular file"},
    // Refused before any audio is rendered: 25,000 s of stereo 16-bit take
    // 4,410,000,000 bytes, which the 32-bit sizes of an AIFF file cannot count.
    {"OutputTooLongForAiff",
     [](const ScratchDir& dir) { writeSparseMonoAu(dir / "long.au", 1102500000); },
     {"@long.au", "@out.aiff"},
     1,
     "cannot write @out.aiff: 1102500000 frames pass the 4 GiB that AIFF (Apple/SGI) can hold; "
     "write .rf64, .w64 or .caf"},
    // --save-preset and --plot never write over an INPUT, an OUTPUT or each
    // other, whatever the spelling; the run stops before anything is written.
    {"SavePresetOverInput",
     stereoWav,
     {"--save-preset", "@in.wav", "@in.wav", "@out.wav"},
     2,
     "--save-preset @in.wav: same file as the INPUT @in.wav"},
    {"SavePresetOverOutput",
     stereoWav,
     {"--save-preset", "@out.wav", "@in.wav", "@out.wav"},
     2,
     "--save-preset @out.wav: same file as the OUTPUT @out.wav"},
    {"PlotOverInputSpelledOtherwise",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Gives the audio an .svg name, so that the same file can be passed both to --plot and as
         // INPUT, spelled with and without "./".
         std::filesystem::create_hard_link(dir / "in.wav", dir / "take.svg");
     },
     {"--plot", "@./take.svg", "@take.svg", "@out.wav"},
     2,
     "--plot @./take.svg: same file as the INPUT @take.svg"},
    {"PlotOverNewOutputSpelledOtherwise",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Needed for "sub/.." to resolve. Since out.svg does not exist yet, there is no file to
         // compare by identity and the match must come from the paths. The -t option gives the
         // format that the .svg ending does not.
         std::filesystem::create_directory(dir / "sub");
     },
     {"--plot", "@out.svg", "-t", "wav", "@in.wav", "@sub/../out.svg"},
     2,
     "--plot @out.svg: same file as the OUTPUT @sub/../out.svg"},
    {"PlotOverHardLinkToInput",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Two unrelated names for one file: comparing paths would miss this, only the file's
         // identity shows it.
         std::filesystem::create_hard_link(dir / "in.wav", dir / "link.svg");
     },
     {"--plot", "@link.svg", "@in.wav", "@out.wav"},
     2,
     "--plot @link.svg: same file as the INPUT @in.wav"},
    {"SavePresetOverSymlinkedInput",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Here the option names the real file and the INPUT is the link to it, so links must be
         // followed before comparing.
         std::filesystem::create_symlink("in.wav", dir / "alias.wav");
     },
     {"--save-preset", "@in.wav", "@alias.wav", "@out.wav"},
     2,
     "--save-preset @in.wav: same file as the INPUT @alias.wav"},
    {"PlotOverBatchOutput",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         std::filesystem::create_hard_link(dir / "in.wav", dir / "take.svg");
         // The OUTPUT is never spelled out on the command line: it is the -o directory joined with
         // the input's name, out/take.svg, and it does not exist yet.
         std::filesystem::create_directory(dir / "out");
     },
     {"--plot", "@out/take.svg", "-o", "@out", "@take.svg"},
     2,
     "--plot @out/take.svg: same file as the OUTPUT @out/take.svg"},
    {"PlotOverSavedPreset",
     nullptr,
     {"--save-preset", "@p.svg", "--plot", "@./p.svg"},
     2,
     "--plot @./p.svg: same file as --save-preset @p.svg"},
    {"PresetOfAnotherPlugin",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         std::string fxp = encodeFxp(Preset{});
         // Starts from a valid preset and changes one byte, the first of the four-character
         // plug-in identifier that the message quotes.
         fxp[16] = 'x';
         // The temporary stream closes at the end of the statement, so the bytes are on disk
         // before the renderer starts.
         std::ofstream(dir / "other.fxp", std::ios::binary) << fxp;
     },
     {"--preset", "@other.fxp", "@in.wav", "@out.wav"},
     1,
     "cannot read preset @other.fxp: preset is for another plug-in ('xdrl')"},
    {"PresetNotAPreset",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         std::ofstream(dir / "p.fxp") << "hello";
     },
     {"--preset", "@p.fxp", "@in.wav", "@out.wav"},
     1,
     "cannot read preset @p.fxp: not a preset (neither an .fxp file nor a 40-byte chunk)"},
};

// Cases print as their names in test output.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RendererErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RendererErrors, OneLineExitCodeNothingLeft) {
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    if (c.setUp) c.setUp(dir);
    const std::vector<std::string> before = dir.entries();
    // Some cases have no in.wav; both reads then see the same absence and still agree.
    const std::string inputBytes = slurp(dir / "in.wav");

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(dir, a));
    const RunResult run = runRenderer(args, c.fileSizeLimit);

    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string expected = "tandrel-render: " + expand(dir, c.message);
    // Taking a prefix is valid even if the error output is empty or shorter than expected; the
    // comparison then simply fails.
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
    // Exactly one newline means one complete line, with no second message after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // A partly written output or a forgotten temporary would show up as an extra name.
    EXPECT_EQ(dir.entries(), before);
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of both
    // files.
    EXPECT_TRUE(slurp(dir / "in.wav") == inputBytes) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererErrors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An interrupted render removes its temporary and leaves the target alone.
TEST(RendererInterrupted, LeavesNothingBehind) {
    ScratchDir dir;
    // Two minutes of audio keep the renderer busy long enough to be caught while its temporary
    // exists.
    writeAudio(dir / "long.wav", testSignal(44100 * 120), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> before = dir.entries();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        execl(TANDREL_RENDER, TANDREL_RENDER, "-q", (dir / "long.wav").c_str(),
              (dir / "out.wav").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers that the
        // child copied from the test process.
        _exit(127);
    }
    // Wait until the temporary exists, then interrupt.
    for (int i = 0; i < 500 && dir.entries().size() == before.size(); ++i) usleep(2000);
    // The loop above waits at most 500 x 2 ms, about a second, for one more directory entry.
    ASSERT_GT(dir.entries().size(), before.size()) << "no temporary appeared";
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // True only when the signal itself ended the process. A renderer that cleaned up and then
    // returned an ordinary exit code would fail here too.
    ASSERT_TRUE(WIFSIGNALED(status)) << "finished before the interrupt";
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // Checked after waitpid, when the process is gone and its clean-up is finished.
    EXPECT_EQ(dir.entries(), before);
}

// In a batch a failed file is reported while the others are still written.
TEST(RendererErrorsInBatch, OtherFilesStillRender) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "out");
    writeAudio(dir / "good.wav", testSignal(3000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::ofstream(dir / "bad.wav") << "junk";
    // The bad file comes first, so the good one is written only if the batch goes on after a
    // failure.
    const RunResult run = runRenderer({"-q", "-o", dir / "out", dir / "bad.wav", dir / "good.wav"});
    // One failed file is enough for exit code 1, even though the other was rendered.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tandrel-render: cannot read " + dir / "bad.wav" +
                           ": not an audio file libsndfile knows\n");
    // The directory must hold this one name: nothing for the bad input, and no temporary.
    EXPECT_EQ(std::vector<std::string>{"good.wav"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            names.push_back(e.path().filename());
        return names;
    }());
}

// Both inputs are called x.wav, so in one -o directory the second result would overwrite the
// first. The batch is refused as a usage error before either is written.
TEST(RendererErrorsInBatch, TwoInputsOntoOneOutputAreRefused) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    writeAudio(dir / "a/x.wav", testSignal(100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(dir / "b/x.wav", testSignal(100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const RunResult run =
        runRenderer({"-o", dir.path().string(), dir / "a/x.wav", dir / "b/x.wav"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("another INPUT would also be written to"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

}  // namespace
}  // namespace tandrel::cli::test
