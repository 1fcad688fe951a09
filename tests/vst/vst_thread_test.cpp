// Host calls from other threads while the audio thread processes, through the
// plug-in's binary interface. Each case runs one kind of call in a loop on a
// host thread for as long as the audio thread processes blocks; built with
// ThreadSanitizer (the tsan preset), any state the two touch without
// synchronisation is reported. Besides: two host threads taking the chunk at
// once, and instances processing side by side on threads of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KernelHarness.h"
#include "TestPlugin.h"
#include "core/StripKernel.h"
#include "params/StateChunk.h"

namespace tandrel::vsthost {
namespace {

using test::StereoBuffer;
using test::TestNoise;

// Host requests, chunk copies and audio processing run on separate threads against real plug-in
// instances, and the answers are checked as well as the absence of races. A HostCallCase pairs a
// call, repeated on the host thread with a rising index, with a check made once that thread has
// been joined. The index selects one of two parameter sets by its parity, so the last index alone
// tells which values must remain. Calls that don't write parameters rely on kSetA having been
// stored before the threads start. The final case compares several instances with kernels of their
// own.
const ParameterValues kSetA{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f};
const ParameterValues kSetB{0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.75f};
const ParameterValues& setFor(long call) { return call % 2 == 0 ? kSetA : kSetB; }

float parameter(PluginInstance& plugin, VstInt32 index) {
    return plugin.effect().getParameter(&plugin.effect(), index);
}

// Ten separate calls, so a thread that processes at the same time may see some new values next to
// old ones; the set as a whole is not stored in one step.
void setAll(PluginInstance& plugin, const ParameterValues& values) {
    for (VstInt32 i = 0; i < 10; ++i)
        plugin.effect().setParameter(&plugin.effect(), i, values[static_cast<std::size_t>(i)]);
}

// One kind of host call. `call` returns whether the answer was right; it is
// told how many calls came before it.
struct HostCallCase {
    const char* name;
    // The index also picks the arguments: even calls use kSetA, odd ones kSetB, so neighbouring
    // calls differ.
    bool (*call)(PluginInstance& plugin, long callIndex);
    // Checks what the object holds once the last call has returned.
    void (*settled)(PluginInstance& plugin, long lastCallIndex);
};

// GoogleTest finds this function by the type of its argument and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const HostCallCase& c, std::ostream* os) { *os << c.name; }

// Exact comparison works for both ways of writing: setParameter stores values as given, and all
// values in the two sets lie within 0 to 1, so the clamping of a restored chunk leaves them alone.
void holdsTheLastSet(PluginInstance& plugin, long lastCallIndex) {
    for (VstInt32 i = 0; i < 10; ++i)
        EXPECT_EQ(parameter(plugin, i), setFor(lastCallIndex)[static_cast<std::size_t>(i)])
            << "index " << i;
}

// Index 0 is even and so stands for kSetA, whatever the real number of calls was.
void stillHoldsSetA(PluginInstance& plugin, long) { holdsTheLastSet(plugin, 0); }

// Reading back right after writing is valid only because the host thread is the sole writer; a
// second one could change a value in between.
bool setParameters(PluginInstance& plugin, long callIndex) {
    setAll(plugin, setFor(callIndex));
    for (VstInt32 i = 0; i < 10; ++i)
        if (parameter(plugin, i) != setFor(callIndex)[static_cast<std::size_t>(i)]) return false;
    return true;
}

// The bank or preset flag and the parameter set alternate together: even calls restore kSetA as a
// bank, odd ones kSetB as a preset. There is no answer to judge here, so the settled check does
// the verifying.
bool setChunk(PluginInstance& plugin, long callIndex) {
    StateChunk chunk = encodeStateChunk(setFor(callIndex));
    plugin.dispatch(vst::effSetChunk, callIndex % 2, static_cast<VstIntPtr>(chunk.size()),
                    chunk.data());
    return true;
}

// The copy is compared with the encoding of kSetA every time, so no parameter may be written while
// this runs. The index serves only as the preset flag, which lets the two-thread case below pass
// the flag directly.
bool getChunk(PluginInstance& plugin, long callIndex) {
    void* data = nullptr;
    if (plugin.dispatch(vst::effGetChunk, callIndex % 2, 0, &data) != 40 || data == nullptr)
        return false;
    StateChunk copy;
    std::memcpy(copy.data(), data, copy.size());
    return copy == encodeStateChunk(kSetA);
}

bool setSampleRate(PluginInstance& plugin, long callIndex) {
    // The two rates alternate, so each call after the first changes the rate and doesn't just
    // repeat it.
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, callIndex % 2 == 0 ? 48000.0f : 44100.0f);
    return true;
}

// The index walks through all ten parameters and starts again, so call 13 asks about index 3. The
// display text only has to be non-empty; the names are compared in full. The capability is asked
// last, and only if the answers before it were right, because && stops at the first false.
bool askQueries(PluginInstance& plugin, long callIndex) {
    const VstInt32 index = static_cast<VstInt32>(callIndex % 10);
    char display[64] = {}, name[64] = {}, effectName[64] = {};
    char capability[] = "x2in2out";
    plugin.dispatch(vst::effGetParamDisplay, index, 0, display);
    plugin.dispatch(vst::effGetParamName, index, 0, name);
    plugin.dispatch(vst::effGetEffectName, 0, 0, effectName);
    return display[0] != '\0' &&
           std::string(name) == kParameters[static_cast<std::size_t>(index)].name &&
           std::string(effectName) == "Tandrel" &&
           plugin.dispatch(vst::effCanDo, 0, 0, capability) == 1;
}

class VstHostThread : public ::testing::TestWithParam<HostCallCase> {};

TEST_P(VstHostThread, CallsWhileTheAudioThreadProcesses) {
    const HostCallCase& c = GetParam();
    constexpr VstInt32 kFrames = 256;
    PluginInstance plugin(testLibrary());
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(vst::effMainsChanged, 0, 1);
    // Stored before the host thread starts, since the cases that only read expect these values
    // from their first call on.
    setAll(plugin, kSetA);
    TestNoise noise(5);
    StereoBuffer<float> in = noise.stereo<float>(kFrames, 0.9), out(kFrames);
    StereoBuffer<double> inD = noise.stereo<double>(kFrames, 0.9), outD(kFrames);

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, wrongAnswers{0};
    std::thread host([&] {
        // The count is stored after a call has returned, so once the thread has ended it is
        // exactly the number of finished calls.
        for (long n = 0; !stop.load(); ++n) {
            if (!c.call(plugin, n)) ++wrongAnswers;
            calls.store(n + 1);
        }
    });
    // Processing starts once the host thread is under way, however busy the machine.
    while (calls.load() == 0) std::this_thread::yield();
    // A plain bool is enough, because only the thread that processes the audio touches it.
    bool allFinite = true;
    // Single and double blocks alternate on the same object, 100 of each, so the host calls meet
    // both processing entries.
    for (int block = 0; block < 200; ++block) {
        if (block % 2 == 0) {
            plugin.processReplacing(in.left.data(), in.right.data(), out.left.data(),
                                    out.right.data(), kFrames);
            for (VstInt32 i = 0; i < kFrames; ++i)
                allFinite &= std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
        } else {
            plugin.processDoubleReplacing(inD.left.data(), inD.right.data(), outD.left.data(),
                                          outD.right.data(), kFrames);
            for (VstInt32 i = 0; i < kFrames; ++i)
                allFinite &= std::isfinite(outD.left[i]) && std::isfinite(outD.right[i]);
        }
    }
    stop = true;
    // The join must come before the checks below: after it no call is under way, and everything
    // the host thread wrote is visible here.
    host.join();
    EXPECT_TRUE(allFinite);
    EXPECT_EQ(wrongAnswers.load(), 0) << "of " << calls.load() << " calls";
    // With 7 calls the last index is 6, which is even, so kSetA must remain. The wait before
    // processing guarantees at least one call, so the index can't be negative.
    c.settled(plugin, calls.load() - 1);
}

// The function at the end takes the test names from the cases. GoogleTest requires them to be
// unique and made of letters, digits or underscores, so a new case name can't contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Calls, VstHostThread,
    ::testing::Values(HostCallCase{"SetParameter", setParameters, holdsTheLastSet},
                      HostCallCase{"SetChunk", setChunk, holdsTheLastSet},
                      HostCallCase{"GetChunk", getChunk, stillHoldsSetA},
                      HostCallCase{"SetSampleRate", setSampleRate, stillHoldsSetA},
                      HostCallCase{"Queries", askQueries, stillHoldsSetA}),
    [](const auto& info) { return std::string(info.param.name); });

// A host saving its project (the bank) while its preset browser saves the
// program: each thread copies the 40 bytes it was handed.
TEST(VstChunkThreads, TwoThreadsTakeTheChunkAtOnce) {
    PluginInstance plugin(testLibrary());
    setAll(plugin, kSetA);
    // A starting gate: each thread counts itself in and then waits until both have arrived, so
    // that their loops overlap and don't run one after the other.
    std::atomic<int> ready{0};
    std::atomic<long> wrongCopies{0};
    auto take = [&](VstInt32 isPreset) {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        // A single overlap could miss a clash, so each thread takes and checks the chunk 2000
        // times, one always as bank, the other always as program.
        for (int n = 0; n < 2000; ++n)
            if (!getChunk(plugin, isPreset)) ++wrongCopies;
    };
    std::thread bank(take, 0), program(take, 1);
    bank.join();
    program.join();
    EXPECT_EQ(wrongCopies.load(), 0);
}

// Instances on threads of their own, as a host with several audio threads
// runs them: each gives exactly what its own kernel gives, so nothing of one
// instance reaches another.
TEST(VstInstanceThreads, InstancesProcessSideBySideAsTheirOwnKernels) {
    constexpr int kInstances = 6;
    // A plug-in, the kernel it is compared with, and the settings both use. Its thread is the only
    // one to touch the lane while the threads run, so the mismatch count needs no atomic.
    struct Lane {
        std::unique_ptr<PluginInstance> plugin;
        StripKernel<VstRules> reference;
        BlockSettings<VstRules> settings;
        long mismatches = 0;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < kInstances; ++i) {
        auto lane = std::make_unique<Lane>();
        // The same seed is set twice, once before the plug-in is created and once before the
        // reference is reset, so that both begin with equal noise states. All lanes are prepared
        // here on one thread, because the C library's random generator is shared by the whole
        // process and parallel setup would mix the sequences.
        std::srand(300 + i);
        lane->plugin = std::make_unique<PluginInstance>(testLibrary());
        std::srand(300 + i);
        lane->reference.reset();
        lane->settings.values = defaultParameterValues();
        // The settings differ from lane to lane, so that a value leaking between instances would
        // change the sound. Lane 5, for example, has 0.5, 0.75 and 0.7 here, and the rate
        // alternates as well.
        lane->settings.values[kHigh] = 0.1f * static_cast<float>(i);
        lane->settings.values[kThresh] = 0.25f + 0.1f * static_cast<float>(i);
        lane->settings.values[kFader] = 0.3f + 0.08f * static_cast<float>(i);
        lane->settings.sampleRate = i % 2 == 0 ? 44100.0f : 96000.0f;
        lane->plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, lane->settings.sampleRate);
        setAll(*lane->plugin, lane->settings.values);
        lane->plugin->dispatch(vst::effMainsChanged, 0, 1);
        lanes.push_back(std::move(lane));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i) {
        // The lane is captured by reference, which is valid because the vector isn't changed until
        // all threads are joined; i is captured by value, because the loop goes on changing it.
        threads.emplace_back([&lane = *lanes[static_cast<std::size_t>(i)], i] {
            // A different block length for each lane, from 64 frames up to 64 + 37 * 5 = 249, so
            // the instances don't run in step.
            const std::size_t frames = 64 + 37 * static_cast<std::size_t>(i);
            TestNoise noise(static_cast<std::uint32_t>(i + 1));
            for (int block = 0; block < 30; ++block) {
                // One body for both sample types: the first argument carries only the type, the
                // second calls the matching processing entry.
                auto run = [&](auto sampleTag, auto process) {
                    using Sample = decltype(sampleTag);
                    StereoBuffer<Sample> in = noise.stereo<Sample>(frames, 1.2), out(frames),
                                         expected(frames);
                    process(in, out);
                    // The reference gets the same input and carries its state across single and
                    // double blocks as the plug-in does, so an early difference can show in later
                    // blocks too.
                    lane.reference.process(in.left.data(), in.right.data(), expected.left.data(),
                                           expected.right.data(), static_cast<VstInt32>(frames),
                                           lane.settings);
                    if (!test::sameBits(out.left, expected.left) ||
                        !test::sameBits(out.right, expected.right))
                        ++lane.mismatches;
                };
                if (block % 2 == 0)
                    run(float{}, [&](StereoBuffer<float>& in, StereoBuffer<float>& out) {
                        lane.plugin->processReplacing(in.left.data(), in.right.data(),
                                                      out.left.data(), out.right.data(),
                                                      static_cast<VstInt32>(frames));
                    });
                else
                    run(double{}, [&](StereoBuffer<double>& in, StereoBuffer<double>& out) {
                        lane.plugin->processDoubleReplacing(in.left.data(), in.right.data(),
                                                            out.left.data(), out.right.data(),
                                                            static_cast<VstInt32>(frames));
                    });
            }
        });
    }
    // The mismatch counts are plain numbers, so they may be read only after every thread has been
    // joined.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kInstances; ++i)
        EXPECT_EQ(lanes[static_cast<std::size_t>(i)]->mismatches, 0) << "instance " << i;
}

}  // namespace
}  // namespace tandrel::vsthost
