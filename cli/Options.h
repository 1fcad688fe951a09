#pragma once
// The command line of tandrel-render.

#include <optional>
#include <string>
#include <vector>

#include "cli/Parameters.h"

namespace tandrel::cli {

enum class Precision { Single, Double };

// Sample formats that -b can ask for.
enum class RequestedFormat { Float, Pcm24, Pcm16 };

// What C's rand() gives when nobody seeds it, as in a host that never calls srand.
inline constexpr unsigned kDefaultSeed = 1;
inline constexpr int kDefaultBlockSize = 512;
inline constexpr int kMaxBlockSize = 1 << 20;
inline constexpr int kDefaultDescribeRate = 44100;

struct Options {
    std::vector<std::string> inputs;
    std::string output;     // INPUT OUTPUT form
    std::string outputDir;  // INPUT... -o DIR form
    std::optional<std::string> presetPath;
    std::optional<std::string> savePresetPath;
    std::optional<std::string> plotPath;
    std::vector<ParameterSetting> settings;  // -p, in command-line order
    int blockSize = kDefaultBlockSize;
    Precision precision = Precision::Single;
    std::optional<RequestedFormat> format;
    unsigned seed = kDefaultSeed;
    unsigned jobs = 0;  // 0: one per core
    bool quiet = false;
    bool help = false;
    bool listParams = false;
    bool describe = false;
    int describeRate = kDefaultDescribeRate;
};

// Throws a usage error for any fault, naming the option.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kHelpText;

}  // namespace tandrel::cli
