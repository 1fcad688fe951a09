// The renderer's command line. The bytes are either one -p value, checked
// against what strtof reads from it, or a whole argument vector (split at
// zero bytes), bundles and abbreviations included. A refusal is a usage
// error of one line; accepted options are within their ranges, take one of
// the three command forms, and written back as a canonical command line
// they parse to the same options.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "cli/CliError.h"
#include "cli/Options.h"
#include "cli/Parameters.h"

namespace {

using namespace tandrel;
using namespace tandrel::cli;

// A refusal is a usage error on one line, unless the text it quotes has a line break.
template <class Parse>
auto parseOrRefuse(Parse parse, bool textHasLineBreak) -> std::optional<decltype(parse())> {
    try {
        return parse();
    } catch (const CliError& e) {
        FUZZ_REQUIRE(e.exitCode() == kExitUsage);
        const std::string message = e.what();
        FUZZ_REQUIRE(!message.empty());
        FUZZ_REQUIRE(textHasLineBreak || message.find('\n') == std::string::npos);
        return std::nullopt;
    }
}

bool hasLineBreak(const std::string& text) { return text.find('\n') != std::string::npos; }

// NAME=VALUE is taken exactly when NAME is a parameter's (any case) and
// strtof reads all of VALUE as a number in 0..1; the value is strtof's.
void checkParameterSetting(FuzzedDataProvider& in) {
    std::string name;
    if (in.ConsumeBool()) {
        name = kParameters[in.ConsumeIntegralInRange<std::size_t>(0, kParameterCount - 1)].name;
        if (in.ConsumeBool())
            for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else {
        name = in.ConsumeRandomLengthString(8);
    }
    // An argument ends at its first zero byte.
    std::string value = in.ConsumeRemainingBytesAsString();
    value = value.substr(0, value.find('\0'));
    name = name.substr(0, name.find('\0'));
    const std::string text = name + "=" + value;
    const auto setting =
        parseOrRefuse([&] { return parseParameterSetting(text); }, hasLineBreak(text));

    const std::optional<std::size_t> index = findParameter(name);
    char* end = nullptr;
    const float read = std::strtof(value.c_str(), &end);
    const bool number =
        !value.empty() && *end == '\0' && std::isfinite(read) && read >= 0.0f && read <= 1.0f;
    const bool validName = name.find('=') == std::string::npos && index.has_value();
    FUZZ_REQUIRE(setting.has_value() == (validName && number));
    if (setting) FUZZ_REQUIRE(setting->index == *index && fuzz::sameBits(setting->value, read));
}

std::string hexFloat(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
    return text;
}

// The options as the shortest unambiguous command line: every value attached
// with '=', every positional after "--".
std::vector<std::string> canonicalArgs(const Options& o) {
    std::vector<std::string> args;
    for (const ParameterSetting& s : o.settings)
        args.push_back(std::string("--param=") + kParameters[s.index].name + "=" +
                       hexFloat(s.value));
    if (o.presetPath) args.push_back("--preset=" + *o.presetPath);
    if (o.savePresetPath) args.push_back("--save-preset=" + *o.savePresetPath);
    if (o.presetName) args.push_back("--preset-name=" + *o.presetName);
    if (o.plotPath) args.push_back("--plot=" + *o.plotPath);
    if (o.type) args.push_back("--type=" + *o.type);
    args.push_back("--block=" + std::to_string(o.blockSize));
    args.push_back(o.precision == Precision::Double ? "--precision=double" : "--precision=single");
    if (o.format) args.push_back(std::string("--bits=") + formatName(*o.format));
    args.push_back("--seed=" + std::to_string(o.seed));
    if (o.jobs != 0) args.push_back("--jobs=" + std::to_string(o.jobs));
    args.push_back("--rate=" + std::to_string(o.describeRate));
    if (!o.outputDir.empty()) args.push_back("--output-dir=" + o.outputDir);
    if (!o.dither) args.push_back("--no-dither");
    if (o.noClobber) args.push_back("--no-clobber");
    if (o.stats) args.push_back("--stats");
    if (o.quiet) args.push_back("--quiet");
    if (o.help) args.push_back("--help");
    if (o.version) args.push_back("--version");
    if (o.listParams) args.push_back("--list-params");
    if (o.describe) args.push_back("--describe");
    args.push_back("--");
    args.insert(args.end(), o.inputs.begin(), o.inputs.end());
    if (o.outputDir.empty() && !o.inputs.empty()) args.push_back(o.output);
    return args;
}

bool sameOptions(const Options& a, const Options& b) {
    if (a.settings.size() != b.settings.size()) return false;
    for (std::size_t i = 0; i < a.settings.size(); ++i)
        if (a.settings[i].index != b.settings[i].index ||
            !fuzz::sameBits(a.settings[i].value, b.settings[i].value))
            return false;
    return a.inputs == b.inputs && a.output == b.output && a.outputDir == b.outputDir &&
           a.presetPath == b.presetPath && a.savePresetPath == b.savePresetPath &&
           a.presetName == b.presetName && a.plotPath == b.plotPath && a.type == b.type &&
           a.blockSize == b.blockSize && a.precision == b.precision && a.format == b.format &&
           a.seed == b.seed && a.jobs == b.jobs && a.describeRate == b.describeRate &&
           a.dither == b.dither && a.noClobber == b.noClobber && a.stats == b.stats &&
           a.quiet == b.quiet && a.help == b.help && a.version == b.version &&
           a.listParams == b.listParams && a.describe == b.describe;
}

void checkCommandLine(FuzzedDataProvider& in) {
    std::vector<std::string> args;
    std::string current;
    for (char c : in.ConsumeRemainingBytesAsString()) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    args.push_back(current);

    bool lineBreak = false;
    for (const std::string& a : args) lineBreak = lineBreak || hasLineBreak(a);
    const auto options = parseOrRefuse([&] { return parseOptions(args); }, lineBreak);
    if (!options) return;
    const Options& o = *options;
    FUZZ_REQUIRE(o.blockSize >= 1 && o.blockSize <= kMaxBlockSize);
    FUZZ_REQUIRE(o.jobs <= 1024);
    FUZZ_REQUIRE(o.describeRate >= kMinDescribeRate && o.describeRate <= kMaxDescribeRate);
    if (o.plotPath) FUZZ_REQUIRE(o.plotPath->size() >= 4);
    for (const ParameterSetting& s : o.settings)
        FUZZ_REQUIRE(s.index < kParameterCount && std::isfinite(s.value) && s.value >= 0.0f &&
                     s.value <= 1.0f);
    if (!o.help && !o.version && !o.listParams && !o.describe) {
        const bool batch = !o.outputDir.empty() && !o.inputs.empty();
        const bool single = o.outputDir.empty() && o.inputs.size() == 1;
        const bool noInput = o.outputDir.empty() && o.inputs.empty() && o.output.empty() &&
                             (o.savePresetPath || o.plotPath);
        FUZZ_REQUIRE(batch || single || noInput);
        // Standard input is read once: never one of a batch.
        if (batch)
            for (const std::string& input : o.inputs) FUZZ_REQUIRE(input != kStandardStream);
    }
    const auto again = parseOrRefuse([&] { return parseOptions(canonicalArgs(o)); }, lineBreak);
    FUZZ_REQUIRE(again && sameOptions(*again, o));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        checkParameterSetting(in);
    else
        checkCommandLine(in);
    return 0;
}
