#pragma once
// One file through the chain exactly as the VST plug-in runs it: the kernel
// under VST rules, the file's rate handed over as a 32-bit float (what a VST
// host's getSampleRate gives), the parameters snapshotted for every block.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/AudioFile.h"
#include "cli/Options.h"
#include "core/StripKernel.h"

namespace tandrel::cli {

using Kernel = StripKernel<VstRules>;

// How much of the loudness the render measures.
enum class Metering { None, Summary, Stats };

struct RenderSettings {
    ParameterValues values = defaultParameterValues();
    int blockSize = kDefaultBlockSize;
    Precision precision = Precision::Single;
    std::optional<std::string> type;  // -t
    std::optional<RequestedFormat> format;
    std::uint64_t ditherSeed = kDefaultSeed;
    bool dither = true;
    bool noClobber = false;
    Metering metering = Metering::None;
};

struct RenderReport {
    std::int64_t frames = 0;
    int sampleRate = 0;
    // Unless metering is None: of the input as read, and of the output as stored.
    LoudnessFigures input, output;
    double wallSeconds = 0.0;
};

// Streams `input` through `kernel` (already reset) into `output` block by
// block, with the input's text tags; software names tandrel-render unless
// the input names one. `framesDone` follows the progress. Throws a CliError
// naming the file at fault; the output is then left as it was.
RenderReport renderFile(const std::string& input, const std::string& output,
                        const RenderSettings& settings, Kernel& kernel,
                        std::atomic<std::int64_t>& framesDone);

}  // namespace tandrel::cli
