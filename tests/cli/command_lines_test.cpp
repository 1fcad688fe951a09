// Command lines as a user types them, each with its exit code, its standard
// output and error (exact, or a pattern), and the files it leaves; then the
// pipes, every -b in every container, the loudness figures, the tags, a
// batch through GNU parallel and the manual page.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <regex>

#include "RendererHarness.h"
#include "cli/Preset.h"
#include "params/PluginIdentity.h"

namespace tandrel::cli::test {
namespace {

namespace fs = std::filesystem;

// Makes a pattern that matches the text and nothing else. The version line needs it, since its
// bare dots would match any character.
std::string escapedForPattern(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement the backslash is an ordinary character and $& is the character matched,
    // so "1.2" becomes "1\.2".
    return std::regex_replace(text, special, R"(\$&)");
}

// Every path under the directory, relative to it, sorted.
std::vector<std::string> filesUnder(const ScratchDir& dir) {
    std::vector<std::string> names;
    // Directories are listed as well as files, so a case that makes "sub" must name "sub" itself
    // in its expected list.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        names.push_back(fs::relative(e.path(), dir.path()).string());
    // The iterator gives entries in no fixed order, and the result is compared element by element
    // with lists written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// Maps each regular file's relative path to its bytes, as a snapshot to hold the directory against
// after a run. Directories are skipped because they have no bytes to compare; filesUnder still
// reports them.
std::map<std::string, std::string> contents(const ScratchDir& dir) {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : filesUnder(dir))
        if (fs::is_regular_file(dir / name)) bytes[name] = slurp(dir / name);
    return bytes;
}

// The input most cases start from: 20000 stereo frames. That count is checked again when a case
// expects audio on standard output, so the two must change together.
void stereoWav(const ScratchDir& dir) {
    writeAudio(dir / "in.wav", testSignal(20000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// Adds an empty folder, which serves as the target of -o and also as an input that is a directory.
void withSubdirectory(const ScratchDir& dir) {
    stereoWav(dir);
    fs::create_directory(dir / "sub");
}

// Readable by nobody, in a directory nobody may not write.
void lockedDirectory(const ScratchDir& dir) {
    stereoWav(dir);
    // Others must be able to enter the scratch directory, because the child may run as nobody.
    // Otherwise the refusal could come from the outer path and not from "locked", and the expected
    // message would not match.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directory(dir / "locked");
    // With no write bit for anyone, creating a file inside fails for the owner too, so the case
    // also holds when the tests run as an ordinary user.
    fs::permissions(dir / "locked", fs::perms(0555));
}

// The audio is written first and the mode narrowed afterwards. 0200 leaves only the owner's write
// bit, so opening the file to read is refused even to its owner, unless that is root.
void secretInput(const ScratchDir& dir) {
    fs::permissions(dir.path(), fs::perms(0755));
    writeAudio(dir / "secret.wav", testSignal(1000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    fs::permissions(dir / "secret.wav", fs::perms(0200));
}

// Sets two values away from their defaults, so a listing that shows 0.62 and 0.40 must have read
// them from the file, while Fader still shows its default 0.50.
void gluePreset(const ScratchDir& dir) {
    Preset preset;
    preset.programName = "Glue";
    preset.values[kHigh] = 0.62f;
    preset.values[kThresh] = 0.4f;
    std::ofstream(dir / "glue.fxp", std::ios::binary) << encodeFxp(preset);
}

// The rest of a summary line after the input's name. "[^\n]*" stands for the output's name, and
// the letters of "inf" let the level of silence match. Cases that know the output's name append
// only the part from the first ':' on, which is where the figures begin.
const std::string kSummary = R"( -> [^\n]*: [0-9.]+ s, in -?[0-9.inf]+ LUFS -?[0-9.inf]+ dBTP, )"
                             R"(out -?[0-9.inf]+ LUFS -?[0-9.inf]+ dBTP, [0-9.]+x real time\n)";

// As the expected output: audio that libsndfile reads, not a text.
const std::string kAudio = "<audio>";

// One row of the table: how to prepare a scratch directory, what to run in it, and what must be
// true afterwards. "@" in an argument or pattern stands for the scratch directory, so "@in.wav" is
// in.wav inside it.
struct CommandLine {
    // Also the name of the generated test, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // May be null, for cases that need no files to begin with.
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> args;
    // The rows fill this by position: bytes to feed to standard input, a file to use as standard
    // input, whether standard output is a pipe, and whether the child must lack root's rights.
    StreamSetup streams;  // stdinFile is a name in the scratch directory
    int exitCode;
    std::string out;  // a pattern for all of standard output ("@" expands), or kAudio
    std::string err;  // likewise for standard error
    // Compared exactly, so a partial or temporary file left behind by a failed run fails the case
    // just as a missing output does.
    std::vector<std::string> files;           // every path left, sorted
    // Needed only for files that setUp made, since only those are in the snapshot taken before the
    // run. The default lets the other rows leave it out.
    std::vector<std::string> rewritten = {};  // files whose bytes may change
};

// GoogleTest finds this overload by argument type and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

const std::string kVersionLine = std::string("tandrel-render ") + kVersionText + "\n";

// The rows use kSummary, kAudio and kVersionLine, which are strings built at program start in
// order of definition, so those must stay above the table. In the patterns "[^]*" matches anything
// including line ends, which "." would not, and an empty pattern demands that nothing was printed.
const CommandLine kCommandLines[] = {
    {"Version", nullptr, {"--version"}, {}, 0, escapedForPattern(kVersionLine), "", {}},
    {"HelpNamesTheManual",
     nullptr,
     {"-h"},
     {},
     0,
     R"(Usage: tandrel-render [^]*tandrel-render\(1\)\.\n)",
     "",
     {}},
    {"QuietAndJobsBundled",
     stereoWav,
     {"-qj2", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"QuietAndParamBundled",
     stereoWav,
     {"-qp", "High=0.6", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"ValueAttachedToABundle",
     stereoWav,
     {"-qb16", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"LongValueAfterEquals",
     stereoWav,
     {"--quiet", "--bits=24", "--", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"OptionsAfterFiles",
     stereoWav,
     {"@in.wav", "@out.wav", "-q"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"SummaryOnStandardOutput",
     stereoWav,
     {"@in.wav", "@out.wav"},
     {},
     0,
     "@in.wav" + kSummary,
     "",
     {"in.wav", "out.wav"}},
    {"NoClobberKeepsAnExistingOutput",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Not audio on purpose: the snapshot is taken after this, so any write to the file shows
         // up as changed bytes.
         std::ofstream(dir / "out.wav") << "keep me";
     },
     {"-n", "@in.wav", "@out.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot write @out.wav: it exists, and -n keeps it\n",
     {"in.wav", "out.wav"}},
    {"NoClobberWritesANewOutput",
     stereoWav,
     {"-qn", "@in.wav", "@new.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "new.wav"}},
    {"NoClobberInABatchRendersTheRest",
     [](const ScratchDir& dir) {
         withSubdirectory(dir);
         fs::copy_file(dir / "in.wav", dir / "other.wav");
         // Collides with the first input's output only. The run must exit with 1 and keep this
         // file, yet still make sub/other.wav.
         std::ofstream(dir / "sub/in.wav") << "keep me";
     },
     {"-qn", "-o", "@sub", "@in.wav", "@other.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot write @sub/in.wav: it exists, and -n keeps it\n",
     {"in.wav", "other.wav", "sub", "sub/in.wav", "sub/other.wav"}},
    {"DefaultReplacesAnExistingOutput",
     [](const ScratchDir& dir) {
         stereoWav(dir);
         // Here the same collision without -n must succeed, so the row lists out.wav among the
         // files whose bytes may change.
         std::ofstream(dir / "out.wav") << "replace me";
     },
     {"-q", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"},
     {"out.wav"}},
    {"DevNullAsOutput",
     stereoWav,
     {"@in.wav", "/dev/null"},
     {},
     0,
     "@in.wav" + kSummary,
     "",
     {"in.wav"}},
    {"DevNullWithAType",
     stereoWav,
     {"-q", "-t", "flac", "-b", "16", "@in.wav", "/dev/null"},
     {},
     0,
     "",
     "",
     {"in.wav"}},
    {"NoClobberWritesADevice",
     stereoWav,
     {"-qn", "@in.wav", "/dev/null"},
     {},
     0,
     "",
     "",
     {"in.wav"}},
    {"AudioOnStandardOutputSummaryOnError",
     stereoWav,
     {"-t", "au", "@in.wav", "-"},
     {{}, {}, true},
     0,
     kAudio,
     "@in.wav -> -" + kSummary.substr(kSummary.find(':')),
     {"in.wav"}},
    {"StandardInputFromAFile",
     stereoWav,
     {"-q", "-", "@out.wav"},
     {{}, "in.wav"},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"WavRefusedOnAPipe",
     stereoWav,
     {"-t", "wav", "@in.wav", "-"},
     {{}, {}, true},
     1,
     "",
     R"(tandrel-render: cannot write standard output: libsndfile cannot stream WAV \(Microsoft\) )"
     R"(to a pipe \(it streams au, [a-z0-9, ]*flac, [a-z0-9, ]*raw[a-z0-9, ]*; or redirect to a file\)\n)",
     {"in.wav"}},
    {"UnknownType",
     stereoWav,
     {"-t", "xyz", "@in.wav", "@out.wav"},
     {},
     2,
     "",
     R"(tandrel-render: -t xyz: unknown type \(known: [a-z0-9, ]+\)\n)",
     {"in.wav"}},
    {"TypeOverridesTheExtension",
     stereoWav,
     {"-q", "-t", "flac", "-b", "16", "@in.wav", "@out.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "out.wav"}},
    {"TypeNamesBatchOutputs",
     withSubdirectory,
     {"-q", "-t", "au", "-o", "@sub", "@in.wav"},
     {},
     0,
     "",
     "",
     {"in.wav", "sub", "sub/in.au"}},
    {"StandardInputInABatch",
     withSubdirectory,
     {"-o", "@sub", "-"},
     {},
     2,
     "",
     "tandrel-render: -o @sub: standard input \\(-\\) cannot be part of a batch\n",
     {"in.wav", "sub"}},
    {"PlotMustBeSvg",
     nullptr,
     {"--plot", "@eq.png"},
     {},
     2,
     "",
     "tandrel-render: --plot @eq.png: the plot is SVG; name it FILE\\.svg\n",
     {}},
    {"PlotSvgInAnyCase", nullptr, {"--plot", "@eq.SVG"}, {}, 0, "", "", {"eq.SVG"}},
    {"FlagGivenAValue",
     stereoWav,
     {"--quiet=yes", "@in.wav", "@out.wav"},
     {},
     2,
     "",
     "tandrel-render: --quiet: takes no value\n",
     {"in.wav"}},
    {"AmbiguousAbbreviation",
     stereoWav,
     {"--pre", "x", "@in.wav", "@out.wav"},
     {},
     2,
     "",
     "tandrel-render: --pre: ambiguous \\(--preset, --preset-name, --precision\\)\n",
     {"in.wav"}},
    {"UnknownShortOptionInABundle",
     stereoWav,
     {"-qz", "@in.wav", "@out.wav"},
     {},
     2,
     "",
     "tandrel-render: unknown option '-z' \\(see --help\\)\n",
     {"in.wav"}},
    {"MissingValueAtTheEnd",
     nullptr,
     {"--describe", "-r"},
     {},
     2,
     "",
     "tandrel-render: -r: missing value\n",
     {}},
    {"RateOutOfRange",
     nullptr,
     {"--describe", "--rate=10"},
     {},
     2,
     "",
     "tandrel-render: --rate: 10 is out of range 1000\\.\\.1000000\n",
     {}},
    {"DescribeAtARate",
     nullptr,
     {"--describe", "-r", "48000", "-p", "Fader=0.25"},
     {},
     0,
     "[^]+",
     "",
     {}},
    {"ListParamsOfAPreset",
     gluePreset,
     {"--list-params", "--preset", "@glue.fxp"},
     {},
     0,
     "program: Glue\nindex  name      value  label\n    0  High       0\\.62  eq\n[^]*"
     "    8  Thresh     0\\.40  dyn\n    9  Fader      0\\.50\n",
     "",
     {"glue.fxp"}},
    {"ListParamsDefaults",
     nullptr,
     {"--list-params"},
     {},
     0,
     "index  name    default  label\n    0  High       0\\.50  eq\n[^]*",
     "",
     {}},
    {"SavePresetWithAName",
     nullptr,
     {"--save-preset", "@p.fxp", "--preset-name", "Bus glue"},
     {},
     0,
     "",
     "",
     {"p.fxp"}},
    // Worded file errors: what was tried, the path, the reason.
    {"MissingFolder",
     stereoWav,
     {"@in.wav", "@nowhere/out.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot create @nowhere/out.wav: No such file or directory\n",
     {"in.wav"}},
    {"FolderNotWritable",
     lockedDirectory,
     {"@in.wav", "@locked/out.wav"},
     {{}, {}, false, true},
     1,
     "",
     "tandrel-render: cannot create @locked/out.wav: Permission denied\n",
     {"in.wav", "locked"}},
    {"InputNotReadable",
     secretInput,
     {"@secret.wav", "@out.wav"},
     {{}, {}, false, true},
     1,
     "",
     "tandrel-render: cannot read @secret.wav: Permission denied\n",
     {"secret.wav"}},
    {"DirectoryAsInput",
     withSubdirectory,
     {"@sub", "@out.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot read @sub: Is a directory\n",
     {"in.wav", "sub"}},
    {"InputNotAudio",
     [](const ScratchDir& dir) { std::ofstream(dir / "in.wav") << "words"; },
     {"@in.wav", "@out.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot read @in.wav: not an audio file libsndfile knows\n",
     {"in.wav"}},
    {"InputMissing",
     nullptr,
     {"@none.wav", "@out.wav"},
     {},
     1,
     "",
     "tandrel-render: cannot read @none.wav: No such file or directory\n",
     {}},
};

// Carries the row and no state. Each test makes its own scratch directory, so rows cannot see one
// another's files.
class CommandLines : public ::testing::TestWithParam<CommandLine> {};

// Prepares the directory, takes a snapshot, runs the renderer once, then checks the exit code,
// both streams, the list of files and the untouched bytes. The checks are EXPECTs, so one failing
// row reports everything that is wrong with it.
TEST_P(CommandLines, ExitOutputErrorAndFiles) {
    const CommandLine& c = GetParam();
    // Root passes every permission check; the child then runs as nobody.
    const bool dropToNobody = c.streams.asNobody && geteuid() == 0;
    ScratchDir dir;
    if (c.setUp) c.setUp(dir);
    // Must come after setUp and before the run, or the files a case starts with would go unchecked
    // or be compared with their own changed state.
    const auto before = contents(dir);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(dir, a));
    // A copy, because the table is const and two fields have to be adapted to this run.
    StreamSetup streams = c.streams;
    // An ordinary user is already stopped by the permission bits, so the switch to nobody is made
    // only when the tests run as root.
    streams.asNobody = dropToNobody;
    // The table can hold only a bare name, since the scratch directory does not exist until the
    // test runs.
    if (streams.stdinFile) streams.stdinFile = dir / *streams.stdinFile;
    const RunResult run = runRendererWith(args, streams);
    // Exit code 126 is taken to mean that the child could not change user. The permission check
    // was then never met, so the case is skipped, not failed.
    if (dropToNobody && run.exitCode == 126)
        GTEST_SKIP() << "running as root, and cannot become nobody to meet the permission check";

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.out == kAudio) {
        // libsndfile is given the captured bytes as a file. It lies outside the scratch directory,
        // or it would appear in the list of files compared below.
        const std::string path = (fs::temp_directory_path() / "tandrel-cli-stdout.au").string();
        std::ofstream(path, std::ios::binary) << run.out;
        EXPECT_EQ(readAudio<float>(path).info.frames, 20000);
        fs::remove(path);
    } else {
        // regex_match must cover the whole output, so an extra line fails the case. "@" is
        // expanded before the pattern is compiled, so it can stand inside one.
        EXPECT_TRUE(std::regex_match(run.out, std::regex(expand(dir, c.out)))) << run.out;
    }
    EXPECT_TRUE(std::regex_match(run.err, std::regex(expand(dir, c.err)))) << run.err;
    EXPECT_EQ(filesUnder(dir), c.files);
    for (const auto& [name, bytes] : before) {
        // Outputs created by the run are not in the snapshot and need no exemption; only a file
        // that was there before can be reported here.
        if (std::find(c.rewritten.begin(), c.rewritten.end(), name) == c.rewritten.end()) {
            EXPECT_TRUE(slurp(dir / name) == bytes) << name << " was changed";
        }
    }
    // The file list proves only that the preset exists; this loads it to see the name inside. The
    // check hangs on the row's name, so renaming the row would silently drop it.
    if (c.name == std::string("SavePresetWithAName")) {
        EXPECT_EQ(loadPreset(dir / "p.fxp").programName, "Bus glue");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Bundled, attached and separate spellings are the same command.
TEST(CommandLineSpellings, GiveTheSameBytes) {
    ScratchDir dir;
    stereoWav(dir);
    // In "-qpHigh=0.6" q takes no value, so p follows it and takes the rest of the word as its
    // own: the same as "-q -p High=0.6". Each spelling gives the same gain, width and seed, so any
    // difference in the bytes comes from parsing.
    const std::vector<std::vector<std::string>> spellings = {
        {"--quiet", "--param", "High=0.6", "--bits", "16", "--seed", "7"},
        {"-qpHigh=0.6", "-b16", "--seed=7"},
        {"-qp", "High=0.6", "-b", "16", "--seed", "7"},
    };
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        std::vector<std::string> args = spellings[i];
        const std::string out = dir / ("out" + std::to_string(i) + ".wav");
        args.insert(args.end(), {dir / "in.wav", out});
        ASSERT_EQ(runRenderer(args).exitCode, 0);
        outputs.push_back(slurp(out));
    }
    // Equality with the first output twice over is enough to make all three the same.
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_TRUE(outputs[0] == outputs[2]);
}

// A container that -t names, through a pipe each way.
struct PipeCase {
    // Serves as the value of -t, as the file extension and as the test's name, so it must be
    // letters and digits only.
    const char* type;
    int fileFormat;      // how the test writes an INPUT of this type
    bool streamsOut;     // libsndfile writes it to a pipe
    bool readsFromPipe;  // it can be told from its bytes alone
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.type; }

// The two flags are independent: wav can be read from a pipe though not written to one, and raw is
// the other way round, because it has no header to be recognised by.
const PipeCase kPipeCases[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, true},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false, true},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, false, true},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false, true},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false, true},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true, true},
    {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true, true},
    {"raw", SF_FORMAT_RAW | SF_FORMAT_PCM_16, true, false},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true, true},
};

class Pipes : public ::testing::TestWithParam<PipeCase> {};

// Samples of encoded bytes, read from a file of them.
ReadBack<int> decoded(const ScratchDir& dir, const std::string& bytes, const PipeCase& c) {
    const std::string path = dir / (std::string("decoded.") + c.type);
    std::ofstream(path, std::ios::binary) << bytes;
    // Only raw needs the steps below: without a header, the channels, rate and sample format must
    // be filled in before sf_open, and they repeat what these tests write.
    if (std::string(c.type) != "raw") return readAudio<int>(path);
    ReadBack<int> r;
    r.info.channels = 2;
    r.info.samplerate = 44100;
    r.info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    // EXPECT and a plain return, because GoogleTest's ASSERT macros work only in functions that
    // return void.
    EXPECT_NE(f, nullptr);
    if (!f) return r;
    // sf_open has worked out the frame count by now; two samples per frame match the stereo set
    // above.
    r.samples.resize(static_cast<std::size_t>(r.info.frames * 2));
    sf_readf_int(f, r.samples.data(), r.info.frames);
    sf_close(f);
    return r;
}

// A type that can be streamed must give the same samples through a pipe as into a named file. One
// that cannot must fail with nothing on standard output, and still work when standard output is a
// file.
TEST_P(Pipes, OutToAPipe) {
    const PipeCase& c = GetParam();
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(30000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const RunResult piped =
        runRendererWith({"-q", "-t", c.type, dir / "in.wav", "-"}, {{}, {}, true});
    if (!c.streamsOut) {
        EXPECT_EQ(piped.exitCode, 1);
        EXPECT_EQ(piped.out, "");
        EXPECT_NE(piped.err.find("cannot stream"), std::string::npos) << piped.err;
        // To standard output that is a file, it is written.
        const RunResult redirected = runRendererWith({"-q", "-t", c.type, dir / "in.wav", "-"}, {});
        ASSERT_EQ(redirected.exitCode, 0) << redirected.err;
        EXPECT_EQ(decoded(dir, redirected.out, c).info.frames, 30000);
        return;
    }
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    // "named" has no extension, so the container can come only from -t, as it does for the pipe.
    ASSERT_EQ(runRenderer({"-q", "-t", c.type, dir / "in.wav", dir / "named"}).exitCode, 0);
    const ReadBack<int> fromPipe = decoded(dir, piped.out, c);
    const ReadBack<int> fromFile = decoded(dir, slurp(dir / "named"), c);
    if (std::string(c.type) == "ogg") {
        EXPECT_EQ(fromPipe.samples.size(), fromFile.samples.size());  // lossy: the length
        return;
    }
    // 30000 frames of two channels. Without this, two equally truncated outputs would pass the
    // comparison that follows.
    EXPECT_EQ(fromFile.samples.size(), 60000u);
    EXPECT_EQ(firstBitDifference(fromPipe.samples, fromFile.samples), -1);
}

// The renderer gets the bytes without a name, so it has only their content to tell the container
// by. The result is then held against a render of the same file by name.
TEST_P(Pipes, InFromAPipe) {
    const PipeCase& c = GetParam();
    ScratchDir dir;
    const std::string input = dir / (std::string("in.") + c.type);
    Audio a = testSignal(30000);
    // Half level keeps the signal within full scale, which the integer formats cannot exceed.
    for (double& s : a.samples) s *= 0.5;
    writeAudio(input, a, c.fileFormat);
    const RunResult piped = runRendererWith({"-q", "-", dir / "out.wav"}, {slurp(input)});
    if (!c.readsFromPipe) {
        EXPECT_EQ(piped.exitCode, 1);
        EXPECT_EQ(
            piped.err,
            "tandrel-render: cannot read standard input: not an audio file libsndfile knows\n");
        return;
    }
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    ASSERT_EQ(runRenderer({"-q", input, dir / "ref.wav"}).exitCode, 0);
    // Whole files are compared, so headers and tags must agree as well as samples.
    EXPECT_TRUE(slurp(dir / "out.wav") == slurp(dir / "ref.wav"));
}

INSTANTIATE_TEST_SUITE_P(Types, Pipes, ::testing::ValuesIn(kPipeCases),
                         [](const auto& info) { return std::string(info.param.type); });

// Both ways at once: a stream in, a stream out.
TEST(PipesBothWays, FlacThroughTheRenderer) {
    ScratchDir dir;
    Audio a = testSignal(30000);
    for (double& x : a.samples) x *= 0.5;  // FLAC takes no samples past full scale
    writeAudio(dir / "in.flac", a, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const RunResult piped =
        runRendererWith({"-t", "flac", "-", "-"}, {slurp(dir / "in.flac"), {}, true});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(
        std::regex_match(piped.err, std::regex("- -> -" + kSummary.substr(kSummary.find(':')))))
        << piped.err;
    ASSERT_EQ(runRenderer({"-q", dir / "in.flac", dir / "ref.flac"}).exitCode, 0);
    std::ofstream(dir / "piped.flac", std::ios::binary) << piped.out;
    // Samples are compared and not bytes, because a FLAC header is completed by seeking back once
    // the length is known, which a pipe does not allow.
    EXPECT_EQ(firstBitDifference(readAudio<int>(dir / "piped.flac").samples,
                                 readAudio<int>(dir / "ref.flac").samples),
              -1);
}

// -b in each container: the samples it asks for, or a refusal naming what
// the container holds.
struct BitsCase {
    const char* extension;
    int pcm8Subtype;  // how the container keeps 8 bits
    // In the order the refusal prints them, since the test joins this list with commas and looks
    // for the result in the message.
    std::vector<std::string> holds;
};

// Only flac leaves widths out, so the refusal is met there with 32, float and double; the other
// containers must accept all six.
const BitsCase kContainers[] = {
    {"wav", SF_FORMAT_PCM_U8, {"8", "16", "24", "32", "float", "double"}},
    {"aiff", SF_FORMAT_PCM_S8, {"8", "16", "24", "32", "float", "double"}},
    {"caf", SF_FORMAT_PCM_S8, {"8", "16", "24", "32", "float", "double"}},
    {"w64", SF_FORMAT_PCM_U8, {"8", "16", "24", "32", "float", "double"}},
    {"au", SF_FORMAT_PCM_S8, {"8", "16", "24", "32", "float", "double"}},
    {"flac", SF_FORMAT_PCM_S8, {"8", "16", "24"}},
};

// Plain rounding to `bits`, clipped, as libsndfile's int reads it back.
std::vector<int> plainRounding(const std::vector<float>& x, int bits) {
    std::vector<int> out;
    // Steps from zero to full scale. For 16 bits it is 32768, so a sample of 0.5 becomes 16384.
    const double scale = std::ldexp(1.0, bits - 1);
    for (float v : x) {
        // The top is one step lower than the bottom, as in two's complement: at 16 bits 1.0 would
        // be 32768 and is clipped to 32767, while -1.0 fits as -32768.
        const double q =
            std::clamp(std::nearbyint(static_cast<double>(v) * scale), -scale, scale - 1.0);
        // libsndfile returns narrow samples in the top bits of an int, so the value is moved up:
        // at 16 bits a 1 reads back as 65536. The shift is done on an unsigned value because
        // shifting a negative one left is not defined before C++20.
        out.push_back(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int32_t>(q))
                                       << (32 - bits)));
    }
    return out;
}

TEST(Bits, EveryWidthInEveryContainer) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(20000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Float output is not rounded to steps, so it shows the rendered signal itself, and what each
    // width should hold can be worked out from it.
    ASSERT_EQ(runRenderer({"-q", "-b", "float", dir / "in.wav", dir / "ref.wav"}).exitCode, 0);
    const std::vector<float> reference = readAudio<float>(dir / "ref.wav").samples;
    // "8" is absent because its subtype depends on the container; it comes from pcm8Subtype, and
    // at() would throw for it here.
    const std::map<std::string, int> subtypes = {{"16", SF_FORMAT_PCM_16},
                                                 {"24", SF_FORMAT_PCM_24},
                                                 {"32", SF_FORMAT_PCM_32},
                                                 {"float", SF_FORMAT_FLOAT},
                                                 {"double", SF_FORMAT_DOUBLE}};
    for (const BitsCase& c : kContainers) {
        std::string holds;
        for (const std::string& h : c.holds) holds += (holds.empty() ? "" : ", ") + h;
        for (const std::string bits : {"8", "16", "24", "32", "float", "double"}) {
            SCOPED_TRACE(std::string(c.extension) + " -b " + bits);
            const std::string out = dir / ("out-" + bits + "." + c.extension);
            const RunResult run = runRenderer({"-q", "-b", bits, dir / "in.wav", out});
            if (std::find(c.holds.begin(), c.holds.end(), bits) == c.holds.end()) {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_NE(run.err.find("cannot hold -b " + bits + " at 44100 Hz (it holds -b " +
                                       holds + ")\n"),
                          std::string::npos)
                    << run.err;
                // A refusal must come without leaving an empty or partial file.
                EXPECT_FALSE(fs::exists(out));
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const int subtype = bits == "8" ? c.pcm8Subtype : subtypes.at(bits);
            EXPECT_EQ(readAudio<int>(out).info.format & SF_FORMAT_SUBMASK, subtype);
            if (bits == "float" || bits == "double") {
                const std::vector<double> back = readAudio<double>(out).samples;
                // Each float is exactly representable as a double, so the double output can be
                // compared bit for bit after widening.
                std::vector<double> widened(reference.begin(), reference.end());
                EXPECT_EQ(firstBitDifference(back, widened), -1);
                continue;
            }
            const int width = std::stoi(bits);
            const std::vector<int> back = readAudio<int>(out).samples;
            // At 24 bits and above no dither is expected, so the samples must equal plain rounding
            // exactly.
            if (width >= 24) {
                EXPECT_EQ(firstBitDifference(back, plainRounding(reference, width)), -1);
                continue;
            }
            // Dithered: within a step of the plain rounding, and not it.
            const std::vector<int> plain = plainRounding(reference, width);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < back.size(); ++i) {
                // Turns the difference back into steps of the width: at 16 bits neighbouring
                // values read back 65536 apart, at 8 bits 16777216 apart.
                const double steps = std::fabs(static_cast<double>(back[i]) - plain[i]) /
                                     std::ldexp(1.0, 32 - width);
                EXPECT_LE(steps, 1.0) << i;
                differing += back[i] != plain[i];
            }
            // Proves that dither was applied. Of the 40000 samples here more than 4000 must
            // differ; undithered output would differ in none and still pass the one-step limit.
            EXPECT_GT(differing, back.size() / 10);
            // With --no-dither the same width must fall exactly on plain rounding, which shows
            // that the differences above came from the dither alone.
            const std::string plainOut = dir / ("plain-" + bits + "." + c.extension);
            ASSERT_EQ(
                runRenderer({"-q", "--no-dither", "-b", bits, dir / "in.wav", plainOut}).exitCode,
                0);
            EXPECT_EQ(firstBitDifference(readAudio<int>(plainOut).samples, plain), -1);
        }
    }
}

// The summary's figures: "in -20.0 LUFS -20.0 dBTP" and so on, by side.
struct Figures {
    // The order is that of the groups in the summary's pattern, and both functions that fill the
    // struct do so by position, so reordering the fields would swap figures without an error.
    double integrated, truePeak, range, samplePeak;
};

// Reads both sides from a --stats summary, input first and output second. A side that is not found
// keeps zeros for its figures.
std::pair<Figures, Figures> summaryFigures(const std::string& line) {
    // The bracketed range and sample peak are printed only with --stats, so a plain summary does
    // not match.
    const std::regex side(
        R"((in|out) (-?[0-9.]+|-inf) LUFS (-?[0-9.]+|-inf) dBTP \(LRA (-?[0-9.]+) LU, peak (-?[0-9.]+|-inf) dBFS\))");
    std::pair<Figures, Figures> f{};
    for (auto it = std::sregex_iterator(line.begin(), line.end(), side);
         it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        Figures& target = m[1] == "in" ? f.first : f.second;
        // std::stod reads "-inf" as negative infinity, so a silent side needs no special case.
        target = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
    }
    return f;
}

// By ITU-R BS.1770, a 997 Hz sine peaking at -20 dBFS reads -20.0 LUFS in
// both channels and -23.0 in one.
TEST(Loudness, SineOfKnownLoudness) {
    ScratchDir dir;
    for (const bool both : {true, false}) {
        Audio a;
        a.sampleRate = 48000;
        for (int i = 0; i < 48000 * 5; ++i) {
            // An amplitude of 0.1 is 20 * log10(0.1) = -20 dBFS. With one channel silent the
            // summed power halves, and 10 * log10(0.5) is about -3, which gives -23.0 LUFS while
            // the peak stays at -20.0. The steady level makes the range 0.0.
            const double s = 0.1 * std::sin(2.0 * M_PI * 997.0 * i / 48000.0);
            a.samples.push_back(s);
            a.samples.push_back(both ? s : 0.0);
        }
        writeAudio(dir / "sine.wav", a, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const RunResult run = runRenderer({"--stats", dir / "sine.wav", dir / "out.wav"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string expected = both
                                         ? "in -20.0 LUFS -20.0 dBTP (LRA 0.0 LU, peak -20.0 dBFS)"
                                         : "in -23.0 LUFS -20.0 dBTP (LRA 0.0 LU, peak -20.0 dBFS)";
        // The leading "in" ties the figures to the input side, which the renderer's own processing
        // does not touch.
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    }
}

// ffmpeg's ebur128 filter is an implementation of its own: the integrated
// loudness and range agree to its tenth; its true peak oversamples
// otherwise, so that agrees within half a dB.
Figures ffmpegFigures(const std::string& path) {
    // ffmpeg writes its log to standard error, so that is joined to the pipe. The path sits in
    // single quotes and must not contain one.
    const std::string command = "ffmpeg -nostats -hide_banner -nostdin -i '" + path +
                                "' -af ebur128=peak=true -f null - 2>&1";
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
        pclose(p);
    }
    // The filter logs running figures under the same labels while it works; cutting at the last
    // "Summary:" makes the searches below find the final ones.
    const std::size_t summary = text.rfind("Summary:");
    EXPECT_NE(summary, std::string::npos) << text;
    text = text.substr(summary == std::string::npos ? 0 : summary);
    auto figure = [&](const char* label) {
        std::smatch m;
        const std::regex pattern(std::string(label) + R"(\s+(-?[0-9.]+))");
        // A label that is missing gives NAN, which is never near a number, so the caller's
        // comparison fails instead of passing on a made-up zero.
        return std::regex_search(text, m, pattern) ? std::stod(m[1]) : NAN;
    };
    // The sample peak is not asked of ffmpeg; the zero only fills the field, and the caller does
    // not use it.
    return {figure("I:"), figure("Peak:"), figure("LRA:"), 0.0};
}

TEST(Loudness, AgreesWithFfmpegOnTheDemoMix) {
    ScratchDir dir;
    ASSERT_EQ(std::system((std::string(TANDREL_DEMO_MIX) + " '" + dir / "mix.wav" + "'").c_str()),
              0);
    // The setting of `make demo`.
    const RunResult run =
        runRenderer({"--stats", "-p", "High=0.72", "-p", "HMid=0.38", "-p", "Bass=0.7", "-p",
                     "Thresh=0.4", "-p", "Fader=0.62", dir / "mix.wav", dir / "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto [in, out] = summaryFigures(run.out);
    for (const auto& [ours, path] :
         {std::pair{in, dir / "mix.wav"}, std::pair{out, dir / "out.wav"}}) {
        SCOPED_TRACE(path);
        const Figures theirs = ffmpegFigures(path);
        // Both programs print tenths, so neighbouring values such as -14.2 and -14.3 are accepted.
        // The 1e-9 absorbs the error of subtracting decimals that binary cannot hold exactly.
        EXPECT_NEAR(ours.integrated, theirs.integrated, 0.1 + 1e-9);
        EXPECT_NEAR(ours.range, theirs.range, 0.1 + 1e-9);
        EXPECT_NEAR(ours.truePeak, theirs.truePeak, 0.5);
        // Oversampling can find a peak between the samples, so the true peak may be higher than
        // the sample peak but not lower.
        EXPECT_GE(ours.truePeak, ours.samplePeak);
    }
    // Guards against a render that passes the audio through unchanged, where the output's figures
    // would agree with ffmpeg but repeat the input's.
    EXPECT_GT(out.integrated, in.integrated + 1.0) << run.out;  // the setting is louder
}

// Tags come through each container that holds them; software names the
// renderer unless the input named one.
TEST(Tags, RoundTripThroughWavFlacAiff) {
    const std::vector<std::pair<int, std::string>> written = {
        {SF_STR_TITLE, "Night Drive"}, {SF_STR_ARTIST, "The Tandrels"},
        {SF_STR_ALBUM, "Buses"},       {SF_STR_COMMENT, "mix 3"},
        {SF_STR_DATE, "2026-11-02"},   {SF_STR_COPYRIGHT, "(c) us"},
        {SF_STR_GENRE, "Synthwave"},   {SF_STR_TRACKNUMBER, "4"},
        {SF_STR_LICENSE, "CC-BY"}};
    auto tagsOf = [](const std::string& path) {
        std::map<int, std::string> tags;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(f, nullptr) << path;
        if (!f) return tags;
        // Asks for each tag libsndfile defines, not just those written here, so a tag the renderer
        // added would show up. An absent tag gives a null pointer and no entry.
        for (int t = SF_STR_FIRST; t <= SF_STR_LAST; ++t)
            if (const char* s = sf_get_string(f, t)) tags[t] = s;
        sf_close(f);
        return tags;
    };
    for (const auto& [extension, format] : {std::pair{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                            std::pair{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                            std::pair{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
        for (const bool namesSoftware : {false, true}) {
            SCOPED_TRACE(std::string(extension) + (namesSoftware ? " with software" : ""));
            ScratchDir dir;
            const std::string input = dir / (std::string("in.") + extension);
            const std::string output = dir / (std::string("out.") + extension);
            Audio a = testSignal(5000);
            for (double& x : a.samples) x *= 0.5;  // FLAC takes no samples past full scale
            SF_INFO info{};
            info.channels = 2;
            info.samplerate = 44100;
            info.format = format;
            SNDFILE* f = sf_open(input.c_str(), SFM_WRITE, &info);
            ASSERT_NE(f, nullptr);
            // Set before any audio is written, because a container such as FLAC keeps its tags
            // ahead of the samples.
            for (const auto& [tag, text] : written) sf_set_string(f, tag, text.c_str());
            if (namesSoftware) sf_set_string(f, SF_STR_SOFTWARE, "MixDesk 2");
            sf_writef_double(f, a.samples.data(), a.frames());
            // Closing finishes the file, so it has to happen before the renderer opens it.
            sf_close(f);

            ASSERT_EQ(runRenderer({"-q", input, output}).exitCode, 0);
            // Read back from the input and not taken from the list above, because a container may
            // hold only some of the tags; the output owes just what the input really kept.
            std::map<int, std::string> expected = tagsOf(input);
            // Without a minimum, an input that kept no tags would match an output without any and
            // prove nothing.
            ASSERT_GE(expected.size(), 3u) << "the container kept too few tags to tell";
            std::map<int, std::string> seen = tagsOf(output);
            if (!namesSoftware) {
                // rfind with position 0 tests for a prefix, so the text must begin with the
                // renderer's name and version, and more may follow.
                EXPECT_EQ(
                    seen[SF_STR_SOFTWARE].rfind(std::string("tandrel-render ") + kVersionText, 0),
                    0u)
                    << seen[SF_STR_SOFTWARE];
                // Removed from both maps, since this one tag is meant to differ; the others are
                // then compared as a whole.
                seen.erase(SF_STR_SOFTWARE);
                expected.erase(SF_STR_SOFTWARE);
            }
            EXPECT_EQ(seen, expected);
        }
    }
}

// A batch as GNU parallel spreads it over machines, here ':' (this one).
TEST(ManyMachines, GnuParallelBatch) {
    ScratchDir dir;
    writeAudio(dir / "a.wav", testSignal(8000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(dir / "b.wav", testSignal(9000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // {} is the input's name and {.} the name without its extension, so a.wav gives a.out.wav. The
    // cd lets the names stay relative, and --return brings each result back to this directory,
    // where it is looked for below.
    const std::string command = "cd '" + dir.path().string() +
                                "' && parallel --will-cite -S : --transferfile {} --return "
                                "{.}.out.wav --cleanup " TANDREL_RENDER
                                " -q {} {.}.out.wav ::: a.wav b.wav";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"a", "b"}) {
        const std::string in = dir / (std::string(name) + ".wav");
        // ref.wav is replaced on each pass; every output is held against a lone render of its own
        // input, one stereo and one mono.
        ASSERT_EQ(runRenderer({"-q", in, dir / "ref.wav"}).exitCode, 0);
        EXPECT_TRUE(slurp(dir / (std::string(name) + ".out.wav")) == slurp(dir / "ref.wav"))
            << name;
    }
}

// The manual page, written from the table --help prints, sets without a warning.
TEST(ManualPage, RendersWithoutAWarning) {
    const std::string command =
        std::string("groff -ww -man -Tutf8 '") + TANDREL_MANUAL + "' 2>&1 >/dev/null";
    std::string warnings;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) warnings.append(buffer, n);
    // pclose waits for the command and returns its status, so a groff that is missing or fails is
    // caught even if it prints nothing.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(warnings, "");
    const std::string page = slurp(TANDREL_MANUAL);
    // The page's source is searched, not its typeset form, and there each hyphen of an option is
    // written as \-.
    EXPECT_NE(page.find("\\-\\-no\\-clobber"), std::string::npos);
    EXPECT_NE(page.find(".SH MANY MACHINES"), std::string::npos);
}

}  // namespace
}  // namespace tandrel::cli::test
