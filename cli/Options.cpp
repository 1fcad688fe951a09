#include "cli/Options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/CliError.h"

namespace tandrel::cli {

const char* const kHelpText =
    "Usage: tandrel-render [options] INPUT OUTPUT\n"
    "       tandrel-render [options] INPUT... -o DIR\n"
    "Renders audio files through the Tandrel chain as the VST plug-in runs it.\n"
    "\n"
    "  -p, --param NAME=VALUE  set a parameter (0..1, names as --list-params)\n"
    "      --preset FILE       load a preset (.fxp or a bare 40-byte chunk)\n"
    "      --save-preset FILE  write the settings (.fxp, any other name: bare chunk)\n"
    "      --list-params       print the parameters with defaults and labels\n"
    "      --describe          print what the setting does, in Hz, dB and ms\n"
    "  -r, --rate RATE         sample rate for --describe (default 44100)\n"
    "      --block N           host block size in frames (default 512)\n"
    "      --precision P       single or double (default single)\n"
    "  -b, --bits B            output samples: float, 24 or 16 (default: as input)\n"
    "      --seed N            seed of the noise generators (default 1)\n"
    "  -j, --jobs N            files rendered in parallel (default: cores)\n"
    "  -o, --output-dir DIR    batch mode: write each INPUT under DIR\n"
    "      --plot FILE.svg     draw the equaliser's magnitude response\n"
    "  -q, --quiet             no progress bar and no summary\n"
    "  -h, --help              this text\n"
    "\n"
    "The output's extension picks its container (wav, aiff, flac, ...).\n"
    "Presets load first, then -p values in order.\n";

namespace {

struct ArgumentCursor {
    const std::vector<std::string>& args;
    std::size_t next = 0;

    bool done() const { return next >= args.size(); }
    const std::string& take() { return args[next++]; }
};

long parseInteger(const std::string& option, const std::string& text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw usageError(option + ": '" + text + "' is not a whole number");
    if (value < lo || value > hi)
        throw usageError(option + ": " + text + " is out of range " + std::to_string(lo) + ".." +
                         std::to_string(hi));
    return value;
}

RequestedFormat parseFormat(const std::string& option, const std::string& text) {
    if (text == "float" || text == "32") return RequestedFormat::Float;
    if (text == "24") return RequestedFormat::Pcm24;
    if (text == "16") return RequestedFormat::Pcm16;
    throw usageError(option + ": '" + text + "' is not one of float, 24, 16");
}

Precision parsePrecision(const std::string& option, const std::string& text) {
    if (text == "single") return Precision::Single;
    if (text == "double") return Precision::Double;
    throw usageError(option + ": '" + text + "' is not one of single, double");
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    ArgumentCursor cursor{args};
    std::vector<std::string> positional;
    bool optionsEnded = false;

    while (!cursor.done()) {
        const std::string arg = cursor.take();
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // Split "--name=value" and "-xVALUE"; otherwise the value is the next argument.
        std::string name = arg;
        std::optional<std::string> attached;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                attached = arg.substr(equals + 1);
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            attached = arg.substr(2);
        }
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (cursor.done()) throw usageError(name + ": missing value");
            return cursor.take();
        };
        auto flag = [&]() {
            if (attached) throw usageError(name + ": takes no value");
        };

        if (name == "-p" || name == "--param") {
            o.settings.push_back(parseParameterSetting(value()));
        } else if (name == "--preset") {
            o.presetPath = value();
        } else if (name == "--save-preset") {
            o.savePresetPath = value();
        } else if (name == "--list-params") {
            flag();
            o.listParams = true;
        } else if (name == "--describe") {
            flag();
            o.describe = true;
        } else if (name == "-r" || name == "--rate") {
            o.describeRate = static_cast<int>(parseInteger(name, value(), 1000, 1000000));
        } else if (name == "--block") {
            o.blockSize = static_cast<int>(parseInteger(name, value(), 1, kMaxBlockSize));
        } else if (name == "--precision") {
            o.precision = parsePrecision(name, value());
        } else if (name == "-b" || name == "--bits") {
            o.format = parseFormat(name, value());
        } else if (name == "--seed") {
            o.seed = static_cast<unsigned>(parseInteger(name, value(), 0, UINT_MAX));
        } else if (name == "-j" || name == "--jobs") {
            o.jobs = static_cast<unsigned>(parseInteger(name, value(), 1, 1024));
        } else if (name == "-o" || name == "--output-dir") {
            o.outputDir = value();
            if (o.outputDir.empty()) throw usageError(name + ": empty directory name");
        } else if (name == "--plot") {
            o.plotPath = value();
        } else if (name == "-q" || name == "--quiet") {
            flag();
            o.quiet = true;
        } else if (name == "-h" || name == "--help") {
            flag();
            o.help = true;
        } else {
            throw usageError("unknown option '" + arg + "' (see --help)");
        }
    }

    if (o.help || o.listParams || o.describe) return o;
    if (!o.outputDir.empty()) {
        o.inputs = positional;
        if (o.inputs.empty()) throw usageError("-o " + o.outputDir + ": no INPUT files given");
    } else if (positional.size() == 2) {
        o.inputs = {positional[0]};
        o.output = positional[1];
    } else if (positional.size() == 1) {
        throw usageError(positional[0] + ": missing OUTPUT (or -o DIR)");
    } else if (positional.size() > 2) {
        throw usageError("several INPUT files need -o DIR");
    } else if (!o.savePresetPath && !o.plotPath) {
        throw usageError("missing INPUT and OUTPUT (see --help)");
    }
    return o;
}

}  // namespace tandrel::cli
