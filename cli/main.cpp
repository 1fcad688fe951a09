// tandrel-render: audio files through the Tandrel chain, as the VST plug-in runs it.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "cli/Batch.h"
#include "cli/CliError.h"
#include "cli/Options.h"
#include "cli/Preset.h"
#include "cli/Progress.h"
#include "cli/ResponsePlot.h"
#include "core/NonFiniteContainment.h"

namespace tandrel::cli {
namespace {

constexpr float kPlotRateWithoutInput = 44100.0f;

std::vector<FileJob> planJobs(const Options& o) {
    if (o.outputDir.empty()) {
        struct stat st;
        if (stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw usageError(o.output + ": is a directory (batches write with -o DIR)");
        return {{o.inputs[0], o.output}};
    }
    struct stat st;
    if (stat(o.outputDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw usageError(o.outputDir + ": not a directory");
    std::vector<FileJob> jobs;
    std::set<std::string> outputs;
    for (const std::string& input : o.inputs) {
        const std::string output =
            o.outputDir + "/" + std::filesystem::path(input).filename().string();
        const std::string key = std::filesystem::weakly_canonical(output).string();
        if (!outputs.insert(key).second)
            throw usageError(input + ": another INPUT would also be written to " + output);
        jobs.push_back({input, output});
    }
    return jobs;
}

int run(const std::vector<std::string>& args) {
    const Options o = parseOptions(args);
    if (o.help) {
        std::fputs(kHelpText, stdout);
        return kExitSuccess;
    }
    if (o.listParams) {
        std::fputs(parameterTableText().c_str(), stdout);
        return kExitSuccess;
    }

    Preset preset = o.presetPath ? loadPreset(*o.presetPath) : Preset{};
    // A restored NaN is kept, and the kernel runs every block with the default
    // in its place; the plot and a saved preset show that value too.
    preset.values = usableParameterValues(preset.values);
    for (const ParameterSetting& s : o.settings) preset.values[s.index] = s.value;
    const std::vector<FileJob> jobs = o.inputs.empty() ? std::vector<FileJob>{} : planJobs(o);

    PendingFile::removeTemporariesOnInterrupt();
    if (o.savePresetPath) savePreset(*o.savePresetPath, preset);
    if (o.plotPath) {
        const float rate = jobs.empty() ? kPlotRateWithoutInput
                                        : static_cast<float>(InputFile(jobs[0].input).sampleRate());
        writeResponsePlot(*o.plotPath, preset.values, rate);
    }
    if (jobs.empty()) return kExitSuccess;

    RenderSettings settings;
    settings.values = preset.values;
    settings.blockSize = o.blockSize;
    settings.precision = o.precision;
    settings.format = o.format;
    settings.ditherSeed = o.seed;
    const unsigned threads = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    const bool showProgress = !o.quiet && isatty(STDERR_FILENO);

    const std::vector<FileOutcome> outcomes = renderBatch(jobs, settings, o.seed, threads, showProgress);
    int status = kExitSuccess;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i].report) {
            if (!o.quiet)
                std::printf("%s\n", summaryLine(jobs[i].input, jobs[i].output, *outcomes[i].report).c_str());
        } else {
            std::fprintf(stderr, "tandrel-render: %s\n", outcomes[i].error.c_str());
            status = kExitRenderFailure;
        }
    }
    return status;
}

}  // namespace
}  // namespace tandrel::cli

int main(int argc, char** argv) {
    try {
        return tandrel::cli::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const tandrel::cli::CliError& e) {
        std::fprintf(stderr, "tandrel-render: %s\n", e.what());
        return e.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tandrel-render: %s\n", e.what());
        return tandrel::cli::kExitRenderFailure;
    }
}
