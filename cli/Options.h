#pragma once
// The command line of tandrel-render.

#include <optional>
#include <string>
#include <vector>

#include "cli/Parameters.h"

namespace tandrel::cli {

enum class Precision { Single, Double };

// Sample formats that -b can ask for.
enum class RequestedFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float, Double };

// What C's rand() gives when nobody seeds it, as in a host that never calls srand.
inline constexpr unsigned kDefaultSeed = 1;
inline constexpr int kDefaultBlockSize = 512;
inline constexpr int kMaxBlockSize = 1 << 20;
inline constexpr int kDefaultDescribeRate = 44100;
inline constexpr int kMinDescribeRate = 1000;
inline constexpr int kMaxDescribeRate = 1000000;

// The name of standard input as INPUT and of standard output as OUTPUT.
inline constexpr const char* kStandardStream = "-";

struct Options {
    std::vector<std::string> inputs;
    std::string output;     // INPUT OUTPUT form
    std::string outputDir;  // INPUT... -o DIR form
    std::optional<std::string> presetPath;
    std::optional<std::string> savePresetPath;
    std::optional<std::string> presetName;
    std::optional<std::string> plotPath;
    std::optional<std::string> type;         // -t, as typed
    std::vector<ParameterSetting> settings;  // -p, in command-line order
    int blockSize = kDefaultBlockSize;
    Precision precision = Precision::Single;
    std::optional<RequestedFormat> format;
    unsigned seed = kDefaultSeed;
    unsigned jobs = 0;  // 0: one per core
    int describeRate = kDefaultDescribeRate;
    bool dither = true;
    bool noClobber = false;
    bool stats = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listParams = false;
    bool describe = false;
};

// Throws a usage error for any fault, naming the option.
Options parseOptions(const std::vector<std::string>& args);

// The -b word of a format: "8" ... "32", "float", "double".
const char* formatName(RequestedFormat format);

}  // namespace tandrel::cli
