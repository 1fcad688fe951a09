/*
 * Turns the argument list into an Options value, with one table of option descriptions driving
 * both the getopt_long setup and the error messages. Each table row gets an integer code, which
 * getopt_long returns and which leads back to the row; its long name then selects the field to
 * set. Faults end in a thrown usage error. Once the options are read, the remaining words are
 * checked as inputs and output, according to whether an output directory was given.
 */
#include "cli/Options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "cli/CliError.h"
#include "cli/Usage.h"

namespace tandrel::cli {
namespace {

constexpr std::size_t kOptionCount = std::size(kOptionDocs);
// getopt_long's code of a long-only option: past every char.
constexpr int kLongOnlyBase = 256;

// The order here is the order in which the error message lists the words. A format missing from
// this array is refused by parseFormat even if formatName knows it.
constexpr RequestedFormat kFormats[] = {RequestedFormat::Pcm8,  RequestedFormat::Pcm16,
                                        RequestedFormat::Pcm24, RequestedFormat::Pcm32,
                                        RequestedFormat::Float, RequestedFormat::Double};

// Accepts decimal text that strtol consumes to the end, so "12x" is refused. The range is
// inclusive: a block size of 0 is reported as out of range 1..1048576.
long parseInteger(const std::string& option, const std::string& text, long lo, long hi) {
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old ERANGE
    // would condemn a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then leaves `end` at the terminator, just as
    // after a complete number.
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw usageError(option + ": '" + text + "' is not a whole number");
    if (value < lo || value > hi)
        throw usageError(option + ": " + text + " is out of range " + std::to_string(lo) + ".." +
                         std::to_string(hi));
    return value;
}

RequestedFormat parseFormat(const std::string& option, const std::string& text) {
    std::string valid;
    for (RequestedFormat f : kFormats) {
        if (text == formatName(f)) return f;
        valid += (valid.empty() ? "" : ", ") + std::string(formatName(f));
    }
    throw usageError(option + ": '" + text + "' is not one of " + valid);
}

Precision parsePrecision(const std::string& option, const std::string& text) {
    if (text == "single") return Precision::Single;
    if (text == "double") return Precision::Double;
    throw usageError(option + ": '" + text + "' is not one of single, double");
}

bool endsWithSvg(const std::string& path) {
    // The shortest name accepted is ".svg" itself; case is folded below, so "plot.SVG" passes too.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".svg";
}

// A short option is its own character code; a long-only one at index 5 becomes 256 + 5 = 261,
// which no character can equal. docOfCode searches for the same codes, so the two must agree.
int codeOf(std::size_t index) {
    const OptionDoc& doc = kOptionDocs[index];
    return doc.shortName ? doc.shortName : kLongOnlyBase + static_cast<int>(index);
}

const OptionDoc* docOfCode(int code) {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (codeOf(i) == code) return &kOptionDocs[i];
    return nullptr;
}

// The message for an option that getopt_long refused. A long option refused
// (unknown, ambiguous, or a flag given a value) leaves optopt 0 or the code
// of a known option, and getopt_long has moved past its argument; so has a
// missing value, the last argument.
CliError refusal(int result, const char* const* argv) {
    // optind already points past the refused word, hence the step back by one. This word matters
    // for long options; an unknown short one is named from optopt, since it may sit inside a
    // cluster such as "-qx".
    const std::string_view held = argv[optind - 1];
    const OptionDoc* doc = optopt ? docOfCode(optopt) : nullptr;
    // For a missing value the word itself tells the form. Otherwise optopt of 0, or one that
    // matches a known option, means a long option, and the name is cut at '=': "--quiet=1" is
    // reported as "--quiet".
    const bool isLong = result == ':' ? held.rfind("--", 0) == 0 : (optopt == 0 || doc);
    const std::string named = isLong ? std::string(held.substr(0, held.find('=')))
                                     : std::string("-") + static_cast<char>(optopt);
    if (result == ':') return usageError(named + ": missing value");
    // A known option refused is a long flag given a value: short flags cannot be.
    if (doc) return usageError(named + ": takes no value");
    if (isLong) {
        // Collects the long names that begin with the typed text: "--pre" fits preset, preset-name
        // and precision, so it is reported as ambiguous. With fewer than two matches the option
        // counts as unknown.
        std::string matches;
        int count = 0;
        for (const OptionDoc& o : kOptionDocs)
            if (("--" + std::string(o.longName)).rfind(named, 0) == 0)
                matches += (count++ ? ", --" : "--") + std::string(o.longName);
        if (count > 1) return usageError(named + ": ambiguous (" + matches + ")");
    }
    return usageError("unknown option '" + named + "' (see --help)");
}

}  // namespace

const char* formatName(RequestedFormat format) {
    switch (format) {
    case RequestedFormat::Pcm8: return "8";
    case RequestedFormat::Pcm16: return "16";
    case RequestedFormat::Pcm24: return "24";
    case RequestedFormat::Pcm32: return "32";
    case RequestedFormat::Float: return "float";
    case RequestedFormat::Double: return "double";
    }
    return "float";
}

Options parseOptions(const std::vector<std::string>& args) {
    // getopt_long's tables, from the one table of options. A leading ':'
    // makes a missing value a result of its own; opterr = 0 leaves every
    // message to us.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        const OptionDoc& doc = kOptionDocs[i];
        if (doc.shortName)
            shortOptions += std::string(1, doc.shortName) + (doc.argument ? ":" : "");
        // The null flag pointer makes getopt_long return the code instead of storing it somewhere.
        longOptions.push_back(
            {doc.longName, doc.argument ? required_argument : no_argument, nullptr, codeOf(i)});
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long permutes the vector, so it gets copies; index 0 is the program.
    std::vector<std::string> words{"tandrel-render"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of `words`, so that vector must not grow or change
    // from here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Options o;
    optind = 0;  // a fresh scan, also on a second call
    opterr = 0;
    for (;;) {
        // Stays -1 when the option was typed in its short form, which lets later messages name it
        // as "-x" or "--name" accordingly.
        int longIndex = -1;
        const int result =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
        if (result == -1) break;
        if (result == '?' || result == ':') throw refusal(result, argv.data());

        // Never null here: the end and refusal results are handled above, and the other results
        // are codes made by codeOf.
        const OptionDoc* doc = docOfCode(result);
        const std::string name = doc->longName;
        const std::string typed =
            longIndex >= 0 ? "--" + name : std::string("-") + static_cast<char>(result);
        const std::string value = optarg ? optarg : "";

        // Options are told apart by long name, so a new table row also needs a branch here;
        // without one it would be parsed and then ignored. Repeated parameter settings accumulate
        // in order, while for other options with a value the last one wins.
        if (name == "param") {
            o.settings.push_back(parseParameterSetting(value));
        } else if (name == "preset") {
            o.presetPath = value;
        } else if (name == "save-preset") {
            o.savePresetPath = value;
        } else if (name == "preset-name") {
            o.presetName = value;
        } else if (name == "list-params") {
            o.listParams = true;
        } else if (name == "describe") {
            o.describe = true;
        } else if (name == "rate") {
            o.describeRate =
                static_cast<int>(parseInteger(typed, value, kMinDescribeRate, kMaxDescribeRate));
        } else if (name == "block") {
            o.blockSize = static_cast<int>(parseInteger(typed, value, 1, kMaxBlockSize));
        } else if (name == "precision") {
            o.precision = parsePrecision(typed, value);
        } else if (name == "type") {
            if (value.empty()) throw usageError(typed + ": empty type name");
            o.type = value;
        } else if (name == "bits") {
            o.format = parseFormat(typed, value);
        } else if (name == "no-dither") {
            o.dither = false;
        } else if (name == "seed") {
            o.seed = static_cast<unsigned>(parseInteger(typed, value, 0, UINT_MAX));
        } else if (name == "no-clobber") {
            o.noClobber = true;
        } else if (name == "jobs") {
            o.jobs = static_cast<unsigned>(parseInteger(typed, value, 1, 1024));
        } else if (name == "output-dir") {
            if (value.empty()) throw usageError(typed + ": empty directory name");
            o.outputDir = value;
        } else if (name == "plot") {
            if (!endsWithSvg(value))
                throw usageError(typed + " " + value + ": the plot is SVG; name it FILE.svg");
            o.plotPath = value;
        } else if (name == "stats") {
            o.stats = true;
        } else if (name == "quiet") {
            o.quiet = true;
        } else if (name == "help") {
            o.help = true;
        } else if (name == "version") {
            o.version = true;
        }
    }
    // By now the options have been moved to the front: "in.wav -q out.wav" becomes "-q in.wav
    // out.wav" with optind 2, leaving the two file names. The final null pointer is left out.
    const std::vector<std::string> positional(argv.begin() + optind, argv.end() - 1);

    // These requests need no files, so they return before the checks on positional words, which
    // are dropped.
    if (o.help || o.version || o.listParams || o.describe) return o;
    if (!o.outputDir.empty()) {
        o.inputs = positional;
        if (o.inputs.empty()) throw usageError("-o " + o.outputDir + ": no INPUT files given");
        for (const std::string& input : o.inputs)
            if (input == kStandardStream)
                throw usageError("-o " + o.outputDir +
                                 ": standard input (-) cannot be part of a batch");
    } else if (positional.size() == 2) {
        o.inputs = {positional[0]};
        o.output = positional[1];
    } else if (positional.size() == 1) {
        throw usageError(positional[0] + ": missing OUTPUT (or -o DIR)");
    } else if (positional.size() > 2) {
        throw usageError("several INPUT files need -o DIR");
    } else if (!o.savePresetPath && !o.plotPath) {
        // Saving a preset or drawing a plot is work enough without audio; in that case the inputs
        // stay empty.
        throw usageError("missing INPUT and OUTPUT (see --help)");
    }
    return o;
}

}  // namespace tandrel::cli
