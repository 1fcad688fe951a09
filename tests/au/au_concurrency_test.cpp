// Many units at once, opened from several threads, rendered side by side and
// in parallel; parameter writes, scheduled parameter events, class
// information saved and restored, and format changes, from other threads
// while a unit renders. Built with ThreadSanitizer (the tsan preset), any
// state a host thread and the render thread touch without synchronisation is
// reported.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

#include "AuHost.h"

namespace tandrel::test {
namespace {

constexpr int kUnits = 12;

// Each unit gets parameters of its own, so a shared state would show.
ParameterValues valuesFor(int unit) {
    ParameterValues v = defaultParameterValues();
    v[kHigh] = 0.05f * static_cast<float>(unit);
    v[kHighF] = 1.0f - 0.07f * static_cast<float>(unit);
    v[kThresh] = 0.3f + 0.05f * static_cast<float>(unit);
    v[kFader] = 0.2f + 0.06f * static_cast<float>(unit);
    return v;
}

struct Instance {
    Unit unit;
    SignalSource source;
    Reference reference;
    explicit Instance(int index) : source(makeSignal(1 << 14, 100 + index)) {}
};

std::vector<std::unique_ptr<Instance>> openAll() {
    std::vector<std::unique_ptr<Instance>> all;
    for (int i = 0; i < kUnits; ++i) {
        all.push_back(std::make_unique<Instance>(i));
        Instance& in = *all.back();
        in.unit.connect(in.source);
        in.reference.values = valuesFor(i);
        for (AudioUnitParameterID id = 0; id < 10; ++id)
            in.unit.setParameter(id, in.reference.values[id]);
    }
    // Seeds come from the one generator, in the order the units initialise.
    std::srand(8080);
    for (auto& in : all) EXPECT_EQ(AudioUnitInitialize(in->unit.get()), noErr);
    std::srand(8080);
    for (auto& in : all) in->reference.kernel.reset();
    return all;
}

void renderAndCompare(Instance& in, UInt32 frames, const std::string& what) {
    const std::size_t from = in.source.position;
    std::vector<float> l(frames), r(frames), refL(frames), refR(frames);
    ASSERT_EQ(in.unit.render(frames, l.data(), r.data()), noErr) << what;
    in.reference.process(in.source, from, frames, refL.data(), refR.data());
    ASSERT_EQ(std::memcmp(l.data(), refL.data(), frames * sizeof(float)), 0) << what;
    ASSERT_EQ(std::memcmp(r.data(), refR.data(), frames * sizeof(float)), 0) << what;
}

TEST(AuManyUnits, InterleavedRendersShareNothingButTheSeedGenerator) {
    auto all = openAll();
    for (int round = 0; round < 6; ++round)
        for (int i = 0; i < kUnits; ++i)
            renderAndCompare(*all[i], 100 + 37 * static_cast<UInt32>((round + i) % 7),
                             "unit " + std::to_string(i) + " round " + std::to_string(round));
}

TEST(AuManyUnits, ParallelRendersMatchTheirOwnKernels) {
    auto all = openAll();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kUnits; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                renderAndCompare(*all[i], 256, "unit " + std::to_string(i));
                if (::testing::Test::HasFailure()) {
                    ++failures;
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(AuManyUnits, OpensFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 25; ++n) {
                AudioUnit u = nullptr;
                if (OpenAComponent(tandrelComponent(), &u) != noErr) continue;
                AudioUnitParameterValue v = 0.0f;
                if (AudioUnitGetParameter(u, kThresh, kAudioUnitScope_Global, 0, &v) == noErr &&
                    v == 1.0f)
                    ++opened;
                CloseComponent(u);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(opened.load(), 8 * 25);
}

// Once the host threads have stopped, a reset unit renders exactly as a fresh
// kernel does with the values it was left with.
void expectRendersAsItsKernelAfterReset(Unit& unit, SignalSource& source) {
    Reference reference;
    for (AudioUnitParameterID id = 0; id < 10; ++id) reference.values[id] = unit.parameter(id);
    std::srand(77);
    ASSERT_EQ(AudioUnitReset(unit.get(), kAudioUnitScope_Global, 0), noErr);
    reference.reset(77);
    std::vector<float> l(512), r(512), refL(512), refR(512);
    const std::size_t from = source.position;
    ASSERT_EQ(unit.render(512, l.data(), r.data()), noErr);
    reference.process(source, from, 512, refL.data(), refR.data());
    EXPECT_EQ(std::memcmp(l.data(), refL.data(), sizeof(float) * 512), 0);
    EXPECT_EQ(std::memcmp(r.data(), refR.data(), sizeof(float) * 512), 0);
}

// A writer thread switches every parameter between two sets while the unit
// renders and a reader polls them: no read sees anything but a value that was
// written, and once the writer stops the unit renders exactly as the kernel
// does with the values it was left with.
TEST(AuParameterThreads, WritesWhileRenderingAreRaceFree) {
    Unit unit;
    SignalSource source = makeSignal(1 << 17, 9);
    unit.connect(source);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);

    const float setA[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f};
    const float setB[10] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.75f};
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0}, torn{0};
    std::thread writer([&] {
        for (long n = 0; !stop.load(); ++n) {
            const float* set = (n & 1) ? setB : setA;
            for (AudioUnitParameterID id = 0; id < 10; ++id)
                AudioUnitSetParameter(unit.get(), id, kAudioUnitScope_Global, 0, set[id], 0);
            ++writes;
        }
    });
    std::thread reader([&] {
        while (!stop.load()) {
            for (AudioUnitParameterID id = 0; id < 10; ++id) {
                AudioUnitParameterValue v = 0.0f;
                AudioUnitGetParameter(unit.get(), id, kAudioUnitScope_Global, 0, &v);
                if (v != setA[id] && v != setB[id] && v != (id == 8 ? 1.0f : 0.5f)) ++torn;
            }
        }
    });
    std::vector<float> l(512), r(512);
    bool allFinite = true;
    // Rendering starts once the writer is under way, however busy the machine.
    while (writes.load() == 0) std::this_thread::yield();
    for (int block = 0; block < 200; ++block) {
        ASSERT_EQ(unit.render(512, l.data(), r.data()), noErr);
        for (std::size_t i = 0; i < 512; ++i)
            allFinite &= std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    stop = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(allFinite);
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    for (AudioUnitParameterID id = 0; id < 10; ++id) {
        const float v = unit.parameter(id);
        EXPECT_TRUE(v == setA[id] || v == setB[id]) << "id " << id;
    }
    expectRendersAsItsKernelAfterReset(unit, source);
}

CFDictionaryRef saveState(AudioUnit unit) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    return static_cast<CFDictionaryRef>(state);
}

bool sameParameterBlob(CFDictionaryRef a, CFDictionaryRef b) {
    const auto dataA = static_cast<CFDataRef>(CFDictionaryGetValue(a, CFSTR("data")));
    const auto dataB = static_cast<CFDataRef>(CFDictionaryGetValue(b, CFSTR("data")));
    return dataA != nullptr && dataB != nullptr &&
           CFDataGetLength(dataA) == CFDataGetLength(dataB) &&
           std::memcmp(CFDataGetBytePtr(dataA), CFDataGetBytePtr(dataB),
                       static_cast<std::size_t>(CFDataGetLength(dataA))) == 0;
}

// A host thread restores one of two saved states and saves the unit's state
// right after, over and over, while the unit renders: every save holds what
// was just restored, and the unit ends on the last restored state.
TEST(AuPropertyThreads, ClassInfoSavedAndRestoredWhileRendering) {
    const ParameterValues setA = valuesFor(3), setB = valuesFor(9);
    CFDictionaryRef states[2];
    {
        Unit donor;
        for (int s = 0; s < 2; ++s) {
            for (AudioUnitParameterID id = 0; id < 10; ++id)
                donor.setParameter(id, (s == 0 ? setA : setB)[id]);
            states[s] = saveState(donor.get());
            ASSERT_NE(states[s], nullptr);
        }
    }
    Unit unit;
    SignalSource source = makeSignal(1 << 17, 21);
    unit.connect(source);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);

    std::atomic<bool> stop{false};
    std::atomic<long> restores{0}, wrong{0};
    std::thread host([&] {
        for (long n = 0; !stop.load(); ++n) {
            CFPropertyListRef state = states[n % 2];
            if (AudioUnitSetProperty(unit.get(), kAudioUnitProperty_ClassInfo,
                                     kAudioUnitScope_Global, 0, &state, sizeof state) != noErr)
                ++wrong;
            CFDictionaryRef saved = saveState(unit.get());
            if (saved == nullptr || !sameParameterBlob(saved, states[n % 2])) ++wrong;
            if (saved != nullptr) CFRelease(saved);
            restores.store(n + 1);
        }
    });
    while (restores.load() == 0) std::this_thread::yield();
    std::vector<float> l(512), r(512);
    bool allFinite = true;
    for (int block = 0; block < 200; ++block) {
        ASSERT_EQ(unit.render(512, l.data(), r.data()), noErr);
        for (std::size_t i = 0; i < 512; ++i)
            allFinite &= std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    stop = true;
    host.join();
    EXPECT_TRUE(allFinite);
    EXPECT_EQ(wrong.load(), 0) << "of " << restores.load() << " restores";
    const ParameterValues& last = (restores.load() - 1) % 2 == 0 ? setA : setB;
    for (AudioUnitParameterID id = 0; id < 10; ++id)
        EXPECT_EQ(unit.parameter(id), last[id]) << "id " << id;
    expectRendersAsItsKernelAfterReset(unit, source);
    CFRelease(states[0]);
    CFRelease(states[1]);
}

// An initialised unit refuses new formats and a new slice size, so a host
// thread that tries them while the unit renders changes nothing: the whole
// render is the kernel's at the rate it started with.
TEST(AuPropertyThreads, FormatChangesWhileRenderingAreRefused) {
    Unit unit;
    SignalSource source = makeSignal(1 << 17, 22);
    unit.connect(source);
    std::srand(41);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    Reference reference;
    reference.reset(41);

    std::atomic<bool> stop{false};
    std::atomic<long> attempts{0}, wrong{0};
    std::thread host([&] {
        const Float64 rate = 48000.0;
        const AudioStreamBasicDescription format = canonicalFormat(96000.0);
        const UInt32 frames = 512;
        while (!stop.load()) {
            const AudioUnit u = unit.get();
            if (AudioUnitSetProperty(u, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                     &rate, sizeof rate) != kAudioUnitErr_PropertyNotWritable ||
                AudioUnitSetProperty(u, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                     &format, sizeof format) != kAudioUnitErr_PropertyNotWritable ||
                AudioUnitSetProperty(u, kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, &frames,
                                     sizeof frames) != kAudioUnitErr_Initialized)
                ++wrong;
            Float64 seen = 0.0;
            UInt32 size = sizeof seen;
            if (AudioUnitGetProperty(u, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                     &seen, &size) != noErr ||
                seen != 44100.0)
                ++wrong;
            ++attempts;
        }
    });
    while (attempts.load() == 0) std::this_thread::yield();
    std::vector<float> l(1024), r(1024), refL(1024), refR(1024);
    for (int block = 0; block < 100; ++block) {
        const std::size_t from = source.position;
        ASSERT_EQ(unit.render(1024, l.data(), r.data()), noErr);
        reference.process(source, from, 1024, refL.data(), refR.data());
        ASSERT_EQ(std::memcmp(l.data(), refL.data(), sizeof(float) * 1024), 0) << "block " << block;
        ASSERT_EQ(std::memcmp(r.data(), refR.data(), sizeof(float) * 1024), 0) << "block " << block;
    }
    stop = true;
    host.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << attempts.load() << " attempts";
}

// Two host threads schedule immediate and ramped events as fast as they can
// while the render thread renders hundreds of small buffers, cut into
// thousands of slices at the events: every call is taken or refused as one
// that cannot be taken now, no render fails and the output stays finite.
TEST(AuScheduledEventThreads, SchedulingWhileRenderingIsSafe) {
    constexpr UInt32 kFrames = 64;
    constexpr int kRenders = 300;
    Unit unit;
    SignalSource source = makeSignal(kFrames * kRenders, 21);
    unit.connect(source);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);

    std::atomic<bool> stop{false};
    std::atomic<long> taken{0}, wrongCode{0};
    auto schedule = [&](std::uint32_t x, AudioUnitParameterID stepped, AudioUnitParameterID ramp) {
        while (!stop.load(std::memory_order_relaxed)) {
            x = x * 1664525u + 1013904223u;
            const float value = static_cast<float>(x >> 24) / 255.0f;
            const AudioUnitParameterEvent events[] = {
                immediate(stepped, (x >> 8) % 96, value),
                ramped(ramp, static_cast<SInt32>((x >> 4) % 128) - 32, (x >> 12) % 200, value,
                       1.0f - value)};
            const OSStatus result = AudioUnitScheduleParameters(unit.get(), events, 1 + (x >> 31));
            if (result == noErr)
                ++taken;
            else if (result != kAudioUnitErr_CannotDoInCurrentContext)
                ++wrongCode;
        }
    };
    std::thread first(schedule, 12345u, kFader, kThresh), second(schedule, 777u, kHigh, kBassF);
    while (taken.load() == 0) std::this_thread::yield();
    std::vector<float> l(kFrames), r(kFrames);
    bool allFinite = true;
    int failedRenders = 0;
    for (int block = 0; block < kRenders; ++block) {
        if (unit.render(kFrames, l.data(), r.data()) != noErr) ++failedRenders;
        for (UInt32 i = 0; i < kFrames; ++i)
            allFinite &= std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(failedRenders, 0);
    EXPECT_TRUE(allFinite);
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(wrongCode.load(), 0);
}

// Events scheduled from another thread between renders act in the next
// render exactly, bit for bit, as the same events scheduled on the render
// thread within the render (from its input callback).
TEST(AuScheduledEventThreads, EventsFromAnotherThreadActAtTheirOffsetsInTheNextRender) {
    const AudioUnitParameterEvent events[] = {immediate(kFader, 77, 0.8f),
                                              ramped(kThresh, 20, 100, 0.9f, 0.2f),
                                              immediate(kHigh, 150, 0.1f)};
    SignalSource fromThread = makeSignal(4096, 31), fromRenderThread = makeSignal(4096, 31),
                 unscheduled = makeSignal(4096, 31);
    Unit a, b, c;
    ActingSource acting{fromRenderThread, {}};
    a.connect(fromThread);
    b.connect(acting);
    c.connect(unscheduled);
    for (Unit* u : {&a, &b, &c}) {
        std::srand(31);
        ASSERT_EQ(AudioUnitInitialize(u->get()), noErr);
    }
    std::vector<float> aL(256), aR(256), bL(256), bR(256), cL(256), cR(256);
    ASSERT_EQ(a.render(128, aL.data(), aR.data()), noErr);
    ASSERT_EQ(b.render(128, bL.data(), bR.data()), noErr);
    ASSERT_EQ(c.render(128, cL.data(), cR.data()), noErr);

    OSStatus threadResult = 1, renderThreadResult = 1;
    std::thread([&] { threadResult = AudioUnitScheduleParameters(a.get(), events, 3); }).join();
    bool scheduled = false;
    acting.action = [&] {
        if (!scheduled) renderThreadResult = AudioUnitScheduleParameters(b.get(), events, 3);
        scheduled = true;
    };
    ASSERT_EQ(threadResult, noErr);
    ASSERT_EQ(a.render(256, aL.data(), aR.data()), noErr);
    ASSERT_EQ(b.render(256, bL.data(), bR.data()), noErr);
    ASSERT_EQ(renderThreadResult, noErr);
    ASSERT_EQ(c.render(256, cL.data(), cR.data()), noErr);
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(bitsOf(aL[i]), bitsOf(bL[i])) << "left " << i;
        ASSERT_EQ(bitsOf(aR[i]), bitsOf(bR[i])) << "right " << i;
    }
    // The events acted from frame 20 on, and left their final values.
    EXPECT_EQ(std::memcmp(aL.data(), cL.data(), 20 * sizeof(float)), 0);
    EXPECT_NE(std::memcmp(aL.data(), cL.data(), 256 * sizeof(float)), 0);
    EXPECT_EQ(a.parameter(kFader), 0.8f);
    EXPECT_EQ(a.parameter(kThresh), 0.2f);
    EXPECT_EQ(a.parameter(kHigh), 0.1f);
}

// Events scheduled outside a render wait in a queue of fixed size. When it is
// full a call is refused whole, with kAudioUnitErr_CannotDoInCurrentContext,
// and changes nothing; the next render empties the queue.
TEST(AuScheduledEventThreads, AFullQueueRefusesWholeCallsUntilTheNextRender) {
    Unit unit;
    SignalSource source = makeSignal(4096, 41);
    unit.connect(source);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    // Call k sets three parameters to k / 4096 at three offsets.
    auto call = [&](int k) {
        const float value = static_cast<float>(k) / 4096.0f;
        const AudioUnitParameterEvent events[] = {
            immediate(kHigh, 0, value), immediate(kBass, 10, value), immediate(kFader, 20, value)};
        return AudioUnitScheduleParameters(unit.get(), events, 3);
    };
    std::vector<float> l(64), r(64);
    for (int round = 0; round < 2; ++round) {
        int k = 1;
        OSStatus result = noErr;
        for (; k < 2000 && (result = call(k)) == noErr; ++k) {
        }
        ASSERT_EQ(result, kAudioUnitErr_CannotDoInCurrentContext) << "round " << round;
        ASSERT_GT(k, 1);
        EXPECT_EQ(unit.parameter(kHigh), 0.5f) << "round " << round;
        ASSERT_EQ(unit.render(64, l.data(), r.data()), noErr);
        const float lastTaken = static_cast<float>(k - 1) / 4096.0f;
        for (AudioUnitParameterID id : {kHigh, kBass, kFader})
            EXPECT_EQ(unit.parameter(id), lastTaken) << "round " << round << ", id " << id;
        for (AudioUnitParameterID id : {kHigh, kBass, kFader}) unit.setParameter(id, 0.5f);
    }
}

}  // namespace
}  // namespace tandrel::test
