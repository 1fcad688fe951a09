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
#include "cli/Describe.h"
#include "cli/Options.h"
#include "cli/Preset.h"
#include "cli/Progress.h"
#include "cli/ResponsePlot.h"
#include "cli/Usage.h"
#include "core/stages/NonFiniteContainment.h"
#include "params/PluginIdentity.h"

namespace tandrel::cli {
namespace {

constexpr float kPlotRateWithoutInput = 44100.0f;

std::vector<FileJob> planJobs(const Options& o) {
    if (o.outputDir.empty()) {
        if (o.output == kStandardStream) return {{o.inputs[0], o.output}};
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
        // Each keeps its name; -t gives it the type's extension.
        std::filesystem::path name = std::filesystem::path(input).filename();
        if (o.type) name.replace_extension(*o.type);
        const std::string output = o.outputDir + "/" + name.string();
        const std::string key = std::filesystem::weakly_canonical(output).string();
        if (!outputs.insert(key).second)
            throw usageError(input + ": another INPUT would also be written to " + output);
        jobs.push_back({input, output});
    }
    return jobs;
}

// What a path names: the file itself where one exists (the same by any
// spelling, symbolic link or hard link), else the path made absolute with
// its dots and linked directories resolved.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string absentPath;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return {st.st_dev, st.st_ino, {}};
    std::error_code ignored;
    return {0, 0,
            std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored).string()};
}

// The preset and the plot are written before any audio and replace what is
// there, so neither may be an INPUT, an OUTPUT or the other one.
void refuseOverwrites(const Options& o, const std::vector<FileJob>& jobs) {
    if (!o.savePresetPath && !o.plotPath) return;
    std::vector<std::pair<std::string, FileIdentity>> taken;
    for (const FileJob& job : jobs) {
        if (job.input != kStandardStream)
            taken.emplace_back("the INPUT " + job.input, identityOf(job.input));
        if (job.output != kStandardStream)
            taken.emplace_back("the OUTPUT " + job.output, identityOf(job.output));
    }
    for (const auto& [option, path] :
         {std::pair{"--save-preset", &o.savePresetPath}, std::pair{"--plot", &o.plotPath}}) {
        if (!*path) continue;
        const std::string named = std::string(option) + " " + **path;
        const FileIdentity identity = identityOf(**path);
        for (const auto& [what, other] : taken)
            if (identity == other) throw usageError(named + ": same file as " + what);
        taken.emplace_back(named, identity);
    }
}

// The rate of the first INPUT that can be rendered. One that cannot is
// reported by its own render, and the rest of the batch still goes ahead.
float plotRate(const std::vector<FileJob>& jobs) {
    for (const FileJob& job : jobs) {
        if (job.input == kStandardStream) continue;  // read once, by the render
        try {
            return static_cast<float>(InputFile(job.input).sampleRate());
        } catch (const CliError&) {
        }
    }
    return kPlotRateWithoutInput;
}

int run(const std::vector<std::string>& args) {
    const Options o = parseOptions(args);
    if (o.help) {
        std::fputs(helpText().c_str(), stdout);
        return kExitSuccess;
    }
    if (o.version) {
        std::printf("tandrel-render %s\n", kVersionText);
        return kExitSuccess;
    }
    if (o.type) checkOutputType(*o.type);

    Preset preset = o.presetPath ? loadPreset(*o.presetPath) : Preset{};
    // A restored NaN is kept, and the kernel runs every block with the default
    // in its place; the plot and a saved preset show that value too.
    preset.values = usableParameterValues(preset.values);
    for (const ParameterSetting& s : o.settings) preset.values[s.index] = s.value;
    if (o.presetName) preset.programName = *o.presetName;
    if (o.listParams) {
        if (o.presetPath) std::printf("program: %s\n", preset.programName.c_str());
        const bool areDefaults = !o.presetPath && o.settings.empty();
        std::fputs(parameterTableText(preset.values, areDefaults).c_str(), stdout);
        return kExitSuccess;
    }
    if (o.describe) {
        std::fputs(describeSetting(preset.values, o.describeRate).c_str(), stdout);
        return kExitSuccess;
    }
    const std::vector<FileJob> jobs = o.inputs.empty() ? std::vector<FileJob>{} : planJobs(o);
    refuseOverwrites(o, jobs);

    PendingFile::removeTemporariesOnInterrupt();
    if (o.savePresetPath) savePreset(*o.savePresetPath, preset);
    if (o.plotPath) writeResponsePlot(*o.plotPath, preset.values, plotRate(jobs));
    if (jobs.empty()) return kExitSuccess;

    RenderSettings settings;
    settings.values = preset.values;
    settings.blockSize = o.blockSize;
    settings.precision = o.precision;
    settings.type = o.type;
    settings.format = o.format;
    settings.ditherSeed = o.seed;
    settings.dither = o.dither;
    settings.noClobber = o.noClobber;
    settings.metering = o.quiet ? Metering::None : o.stats ? Metering::Stats : Metering::Summary;
    const unsigned threads = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    const bool showProgress = !o.quiet && isatty(STDERR_FILENO);
    // Audio on standard output leaves it to the audio alone.
    FILE* const summary = o.output == kStandardStream ? stderr : stdout;

    const std::vector<FileOutcome> outcomes =
        renderBatch(jobs, settings, o.seed, threads, showProgress);
    int status = kExitSuccess;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (outcomes[i].report) {
            if (!o.quiet)
                std::fprintf(
                    summary, "%s\n",
                    summaryLine(jobs[i].input, jobs[i].output, *outcomes[i].report, o.stats)
                        .c_str());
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
