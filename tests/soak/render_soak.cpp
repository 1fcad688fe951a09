// render-soak: a long series of files through the renderer's own code, in one
// process, as tandrel-render renders them.
//
//   render-soak [WORKDIR] [--minutes M] [--seed N]
//
// The audio is cut into files of a minute each, written as float WAV into
// WORKDIR (a fresh temporary directory by default) and rendered one by one
// through the renderer's batch code with one job. The renderer reads its
// setting once per file, so the automation, the rate changes and the state
// round trips are per file: every file but the first and the last has its
// own rate, block size (one frame for some, up to the largest the renderer
// takes), precision, channel count and setting, and that setting goes
// through a saved and reloaded preset. The first and the last file share one
// plain configuration, so their time per frame compares. Every output is read
// back and checked; each file is removed once checked. The default is 60
// minutes of audio; see Soak.h for the verdict.

#include <malloc.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "Soak.h"
#include "cli/Batch.h"
#include "cli/Preset.h"

namespace {

using namespace tandrel::soak;
namespace cli = tandrel::cli;
namespace fs = std::filesystem;

constexpr double kFileSeconds = 60.0;
constexpr std::size_t kPieceFrames = 65536;

struct FilePlan {
    int rate = 44100;
    int channels = 2;
    cli::RenderSettings settings;
    bool presetAsProgram = true;
};

// The first and last files: 44.1 kHz stereo, single precision, blocks of 512
// and the demo's setting.
FilePlan plainPlan() {
    FilePlan plan;
    plan.settings.values = tandrel::defaultParameterValues();
    plan.settings.values[tandrel::kHigh] = 0.72f;
    plan.settings.values[tandrel::kHMid] = 0.38f;
    plan.settings.values[tandrel::kBass] = 0.7f;
    plan.settings.values[tandrel::kThresh] = 0.4f;
    plan.settings.values[tandrel::kFader] = 0.62f;
    return plan;
}

FilePlan randomPlan(Random& random) {
    FilePlan plan;
    plan.rate = static_cast<int>(drawRate(random));
    plan.channels = random.chance(0.2) ? 1 : 2;
    for (float& v : plan.settings.values) v = automationValue(random, 0.5f);
    const std::uint32_t kind = random.below(100);
    if (kind < 15)
        plan.settings.blockSize = 1;
    else if (kind < 65)
        plan.settings.blockSize = 32 << random.below(9);
    else if (kind < 90)
        plan.settings.blockSize = 1 + static_cast<int>(random.below(4096));
    else
        plan.settings.blockSize = static_cast<int>(random.logUniform(65536.0, cli::kMaxBlockSize));
    plan.settings.precision = random.chance(0.5) ? cli::Precision::Double : cli::Precision::Single;
    plan.presetAsProgram = random.chance(0.5);
    return plan;
}

void writeInput(const std::string& path, const FilePlan& plan, std::int64_t frames,
                SyntheticSignal& signal) {
    SF_INFO info{};
    info.channels = plan.channels;
    info.samplerate = plan.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<float> left(kPieceFrames), right(kPieceFrames), interleaved(2 * kPieceFrames);
    for (std::int64_t at = 0; at < frames;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kPieceFrames, frames - at));
        signal.fill(left.data(), right.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            if (plan.channels == 1) {
                interleaved[i] = left[i];
            } else {
                interleaved[2 * i] = left[i];
                interleaved[2 * i + 1] = right[i];
            }
        }
        if (sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(n)) !=
            static_cast<sf_count_t>(n)) {
            sf_close(file);
            throw std::runtime_error("short write to " + path);
        }
        at += static_cast<std::int64_t>(n);
    }
    sf_close(file);
}

// The output must be stereo float of the input's length; its samples go to the check.
void checkOutput(const std::string& path, std::int64_t frames, int rate, SoakRun& run) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        run.fault("cannot read the output " + path);
        return;
    }
    if (info.channels != 2 || info.frames != frames || info.samplerate != rate ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
        run.fault(path + ": not stereo float of the input's length and rate");
    std::vector<float> samples(2 * kPieceFrames);
    for (sf_count_t n; (n = sf_readf_float(file, samples.data(), kPieceFrames)) > 0;)
        run.output.scan(samples.data(), static_cast<std::size_t>(2 * n));
    sf_close(file);
}

// The setting through a preset file and back, as a user keeps it between runs.
tandrel::ParameterValues throughPreset(const std::string& path,
                                       const tandrel::ParameterValues& values, SoakRun& run) {
    cli::Preset preset;
    preset.values = values;
    cli::savePreset(path, preset);
    const cli::Preset loaded = cli::loadPreset(path);
    if (std::memcmp(loaded.values.data(), values.data(), sizeof values) != 0)
        run.fault(path + ": the reloaded preset holds other values");
    fs::remove(path);
    return loaded.values;
}

std::string freshWorkDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tandrel-render-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a work directory");
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const bool named = argc > 1 && argv[1][0] != '-';
    const Arguments arguments = parseArguments(argc - (named ? 1 : 0), argv + (named ? 1 : 0), 0,
                                               60.0, "[WORKDIR] [--minutes M] [--seed N]");
    // Blocks above 128 kB always come from the system and go back to it, so
    // resident memory follows what is in use, not the largest block size the
    // allocator has seen and kept.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    SoakRun run("tandrel-render", arguments);
    std::string directory;
    try {
        directory = named ? std::string(argv[1]) : freshWorkDirectory();
        fs::create_directories(directory);
        const std::string input = directory + "/input.wav", output = directory + "/output.wav";
        Random random(arguments.seed);
        SyntheticSignal signal(arguments.seed);
        const double totalSeconds = arguments.minutes * 60.0;
        std::uint64_t oneFrameFiles = 0, doubleFiles = 0, monoFiles = 0;
        const auto fileCount = static_cast<std::uint64_t>(std::ceil(totalSeconds / kFileSeconds));
        for (std::uint64_t file = 0; file < fileCount; ++file) {
            const double seconds =
                std::min(kFileSeconds, totalSeconds - kFileSeconds * static_cast<double>(file));
            const bool plain = file == 0 || file + 1 == fileCount;
            FilePlan plan = plain ? plainPlan() : randomPlan(random);
            const auto frames =
                std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds * plan.rate));
            writeInput(input, plan, frames, signal);
            plan.settings.values = throughPreset(
                directory + (plan.presetAsProgram ? "/setting.fxp" : "/setting.chunk"),
                plan.settings.values, run);
            plan.settings.format = cli::RequestedFormat::Float;
            plan.settings.ditherSeed = arguments.seed;

            const auto start = SoakRun::Clock::now();
            const std::vector<cli::FileOutcome> outcomes = cli::renderBatch(
                {{input, output}}, plan.settings, static_cast<unsigned>(arguments.seed), 1, false);
            const auto spent = SoakRun::Clock::now() - start;

            if (!outcomes[0].report)
                run.fault(outcomes[0].error);
            else
                checkOutput(output, frames, plan.rate, run);
            fs::remove(input);
            fs::remove(output);
            run.record(static_cast<double>(frames) / plan.rate, static_cast<std::uint64_t>(frames),
                       spent);
            oneFrameFiles += plan.settings.blockSize == 1;
            doubleFiles += plan.settings.precision == cli::Precision::Double;
            monoFiles += plan.channels == 1;
        }
        run.note(std::to_string(fileCount) + " files (" + std::to_string(oneFrameFiles) +
                 " in one-frame blocks, " + std::to_string(doubleFiles) + " in double precision, " +
                 std::to_string(monoFiles) +
                 " mono), each setting through a saved and reloaded preset");
        if (!named) fs::remove(directory);
    } catch (const std::exception& e) {
        run.fault(e.what());
    }
    return run.finish();
}
