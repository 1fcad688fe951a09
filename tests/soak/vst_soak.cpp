// vst-soak: a long host session through a VST 2.4 plug-in library, through
// our test host and the binary interface only.
//
//   vst-soak PLUGIN [--minutes M] [--seed N]
//
// One instance runs on from block to block as in a host: random block sizes
// with long runs of one-frame blocks, stretches in single and in double
// precision, parameter automation between blocks, the sample rate changed
// before most blocks (effSetSampleRate, sometimes effSetBlockSizeAndSampleRate
// with the block size and the rate, sometimes inside a suspend and resume),
// chunks saved and restored, and now and then the session moved to a new
// instance through its chunk. The default is 60 minutes of audio; see Soak.h for the verdict.

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Soak.h"
#include "VstTestHost.h"

namespace {

using namespace tandrel::soak;
using namespace tandrel::vsthost;

constexpr VstInt32 kMaximumBlock = 4096;
constexpr std::size_t kStretchFrames = 65536;
constexpr VstInt32 kParameterCount = 10;

struct HostCounts {
    std::uint64_t blocks = 0, doubleBlocks = 0, rateChanges = 0, combinedRateCalls = 0,
                  suspendResumes = 0, parameterWrites = 0, displayQueries = 0, chunkSaves = 0,
                  chunkRestores = 0, newInstances = 0;
};

std::unique_ptr<PluginInstance> openInstance(const PluginLibrary& library, float rate) {
    auto plugin = std::make_unique<PluginInstance>(library);
    if ((plugin->effect().flags & vst::effFlagsCanDoubleReplacing) == 0)
        throw std::runtime_error("plug-in has no double-precision processing");
    if (plugin->effect().numParams != kParameterCount)
        throw std::runtime_error("plug-in does not announce ten parameters");
    plugin->dispatch(vst::effOpen);
    plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
    plugin->dispatch(vst::effSetBlockSize, 0, kMaximumBlock);
    return plugin;
}

// The chunk the plug-in hands over now, copied before the next call can
// replace it. Empty when it hands none.
void saveChunk(PluginInstance& plugin, bool isPreset, std::vector<unsigned char>& into) {
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(vst::effGetChunk, isPreset ? 1 : 0, 0, &data);
    into.clear();
    if (size > 0 && data != nullptr)
        into.insert(into.end(), static_cast<unsigned char*>(data),
                    static_cast<unsigned char*>(data) + size);
}

class Session {
public:
    Session(const PluginLibrary& library, std::uint64_t seed, SoakRun& run)
        : library(library), run(run), random(seed), sizes(random, kMaximumBlock, true) {
        for (auto& slot : savedChunks) slot.reserve(64);
        check.reserve(64);
        rate = static_cast<float>(drawRate(random));
        plugin = openInstance(library, rate);
        plugin->dispatch(vst::effMainsChanged, 0, 1);
        for (VstInt32 i = 0; i < kParameterCount; ++i)
            parameters[static_cast<std::size_t>(i)] =
                plugin->effect().getParameter(&plugin->effect(), i);
    }

    ~Session() {
        if (plugin) plugin->dispatch(vst::effMainsChanged, 0, 0);
    }

    // Hands one stretch of input to the plug-in; the audio seconds it covered.
    double play(float* inL, float* inR, float* outL, float* outR, double* inDL, double* inDR,
                double* outDL, double* outDR) {
        if (random.chance(0.005)) moveToNewInstance();
        double seconds = 0.0;
        for (std::size_t at = 0; at < kStretchFrames;) {
            hostTurn();
            const auto n = static_cast<VstInt32>(
                std::min<std::size_t>(static_cast<std::size_t>(sizes.next()), kStretchFrames - at));
            if (doublePrecision) {
                plugin->processDoubleReplacing(inDL + at, inDR + at, outDL + at, outDR + at, n);
                ++counts.doubleBlocks;
            } else {
                plugin->processReplacing(inL + at, inR + at, outL + at, outR + at, n);
            }
            ++counts.blocks;
            at += static_cast<std::size_t>(n);
            seconds += n / static_cast<double>(rate);
        }
        return seconds;
    }

    void report() {
        run.note(std::to_string(counts.blocks) + " blocks (" +
                 std::to_string(sizes.oneFrameBlocks()) + " of one frame, " +
                 std::to_string(sizes.emptyBlocks()) + " empty, " +
                 std::to_string(counts.doubleBlocks) + " in double precision)");
        run.note(std::to_string(counts.rateChanges) + " rate changes by effSetSampleRate, " +
                 std::to_string(counts.combinedRateCalls) + " by effSetBlockSizeAndSampleRate, " +
                 std::to_string(counts.suspendResumes) + " inside a suspend and resume");
        run.note(std::to_string(counts.parameterWrites) + " parameter writes, " +
                 std::to_string(counts.displayQueries) + " display queries, " +
                 std::to_string(counts.chunkSaves) + " chunk saves, " +
                 std::to_string(counts.chunkRestores) + " restores, " +
                 std::to_string(counts.newInstances) + " moves to a new instance");
    }

private:
    // What a host does between two blocks.
    void hostTurn() {
        if (random.chance(0.7)) {
            rate = static_cast<float>(drawRate(random));
            plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
            ++counts.rateChanges;
        } else if (random.chance(0.1)) {
            rate = static_cast<float>(drawRate(random));
            plugin->dispatch(vst::effSetBlockSizeAndSampleRate, 0, kMaximumBlock, nullptr, rate);
            ++counts.combinedRateCalls;
        } else if (random.chance(0.002)) {
            rate = static_cast<float>(drawRate(random));
            plugin->dispatch(vst::effMainsChanged, 0, 0);
            plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
            plugin->dispatch(vst::effSetBlockSize, 0, kMaximumBlock);
            plugin->dispatch(vst::effMainsChanged, 0, 1);
            ++counts.suspendResumes;
        }
        if (random.chance(0.5)) {
            for (std::uint32_t k = 1 + random.below(3); k > 0; --k) {
                const auto index = static_cast<VstInt32>(random.below(kParameterCount));
                float& value = parameters[static_cast<std::size_t>(index)];
                value = automationValue(random, value);
                plugin->effect().setParameter(&plugin->effect(), index, value);
                ++counts.parameterWrites;
            }
        }
        if (random.chance(0.02)) {
            const auto index = static_cast<VstInt32>(random.below(kParameterCount));
            const float value = plugin->effect().getParameter(&plugin->effect(), index);
            if (std::memcmp(&value, &parameters[static_cast<std::size_t>(index)], sizeof value) !=
                0)
                run.fault("parameter " + std::to_string(index) + " reads back another value");
            char text[vst::kVstMaxParamStrLen + 1] = {};
            plugin->dispatch(vst::effGetParamDisplay, index, 0, text);
            ++counts.displayQueries;
        }
        if (random.chance(0.002)) {
            saveChunk(*plugin, random.chance(0.5), savedChunks[random.below(kSlots)]);
            ++counts.chunkSaves;
        }
        if (random.chance(0.002)) restoreChunk(savedChunks[random.below(kSlots)]);
        if (random.chance(0.001)) doublePrecision = !doublePrecision;
    }

    // A restore, and what the plug-in saves right after it must be the same bytes.
    void restoreChunk(std::vector<unsigned char>& chunk) {
        if (chunk.empty()) return;
        const bool isPreset = random.chance(0.5);
        plugin->dispatch(vst::effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(chunk.size()),
                         chunk.data());
        ++counts.chunkRestores;
        saveChunk(*plugin, isPreset, check);
        if (check != chunk) run.fault("a restored chunk is saved back with other bytes");
        for (VstInt32 i = 0; i < kParameterCount; ++i)
            parameters[static_cast<std::size_t>(i)] =
                plugin->effect().getParameter(&plugin->effect(), i);
    }

    // The host replaces the insert: a new instance at the current rate takes
    // the old one's chunk before it resumes; the old one is suspended and closed.
    void moveToNewInstance() {
        saveChunk(*plugin, false, check);
        std::unique_ptr<PluginInstance> next = openInstance(library, rate);
        next->dispatch(vst::effSetChunk, 0, static_cast<VstIntPtr>(check.size()), check.data());
        next->dispatch(vst::effMainsChanged, 0, 1);
        plugin->dispatch(vst::effMainsChanged, 0, 0);
        plugin = std::move(next);
        ++counts.newInstances;
    }

    static constexpr std::uint32_t kSlots = 4;
    const PluginLibrary& library;
    SoakRun& run;
    Random random;
    BlockSizes sizes;
    std::unique_ptr<PluginInstance> plugin;
    float rate;
    bool doublePrecision = false;
    std::array<float, kParameterCount> parameters;
    std::array<std::vector<unsigned char>, kSlots> savedChunks;
    std::vector<unsigned char> check;
    HostCounts counts;
};

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments =
        parseArguments(argc, argv, 1, 60.0, "PLUGIN [--minutes M] [--seed N]");
    const std::string& path = arguments.positional[0];
    SoakRun run("vst " + path.substr(path.find_last_of("/\\") + 1), arguments);
    try {
        const PluginLibrary library(path);
        // The plug-in draws its noise seeds from the C library's generator.
        std::srand(static_cast<unsigned>(arguments.seed));
        Session session(library, arguments.seed, run);
        SyntheticSignal signal(arguments.seed);
        std::vector<float> inL(kStretchFrames), inR(kStretchFrames), outL(kStretchFrames),
            outR(kStretchFrames);
        std::vector<double> inDL(kStretchFrames), inDR(kStretchFrames), outDL(kStretchFrames),
            outDR(kStretchFrames);
        while (!run.done()) {
            signal.fill(inL.data(), inR.data(), kStretchFrames);
            std::copy(inL.begin(), inL.end(), inDL.begin());
            std::copy(inR.begin(), inR.end(), inDR.begin());
            // Frames a block of the other precision covers stay zero.
            for (auto* out : {&outL, &outR}) std::fill(out->begin(), out->end(), 0.0f);
            for (auto* out : {&outDL, &outDR}) std::fill(out->begin(), out->end(), 0.0);

            const auto start = SoakRun::Clock::now();
            const double seconds =
                session.play(inL.data(), inR.data(), outL.data(), outR.data(), inDL.data(),
                             inDR.data(), outDL.data(), outDR.data());
            const auto spent = SoakRun::Clock::now() - start;

            for (auto* out : {&outL, &outR}) run.output.scan(out->data(), out->size());
            for (auto* out : {&outDL, &outDR}) run.output.scan(out->data(), out->size());
            run.record(seconds, kStretchFrames, spent);
        }
        session.report();
    } catch (const std::exception& e) {
        run.fault(e.what());
    }
    return run.finish();
}
