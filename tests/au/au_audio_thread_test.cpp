// The Audio Unit's render path neither allocates nor locks: renders through
// the host-side call, plain, sliced by scheduled parameter events and
// bypassed, and events scheduled on the render thread within a render, run
// under a watch that counts heap allocations and mutex locks on the
// rendering thread.

#include <gtest/gtest.h>

#include "AudioThreadHooks.h"
#include "au/AuHost.h"

namespace tandrel::test {
namespace {

TEST(AuAudioThread, RendersAllocateNothing) {
    Unit unit;
    SignalSource source = makeSignal(1 << 16, 7);
    unit.setSampleRate(48000.0);
    unit.connect(source);
    const UInt32 maxFrames = 4096;
    ASSERT_EQ(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &maxFrames, sizeof maxFrames),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    std::vector<float> left(4096), right(4096);
    HostBufferList list(2);
    const AudioUnitParameterEvent events[] = {immediate(kThresh, 100, 0.3f),
                                              immediate(kFader, 40, 0.7f)};
    const UInt32 bypassOn = 1, bypassOff = 0;

    for (const UInt32 frames : {1u, 64u, 512u, 1000u, 4096u}) {
        list.set(0, left.data(), frames);
        list.set(1, right.data(), frames);
        ASSERT_EQ(AudioUnitScheduleParameters(unit.get(), events, 2), noErr);
        AudioThreadCounts seen;
        {
            AudioThreadWatch watch;
            ASSERT_EQ(unit.renderInto(frames, list.get()), noErr);
            seen = watch.counts();
        }
        EXPECT_EQ(seen.allocations, 0) << frames << " frames";
        EXPECT_EQ(seen.locks, 0) << frames << " frames";
    }

    ASSERT_EQ(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &bypassOn, sizeof bypassOn),
              noErr);
    {
        AudioThreadWatch watch;
        ASSERT_EQ(unit.renderInto(512, list.get()), noErr);
        EXPECT_EQ(watch.counts().allocations, 0);
        EXPECT_EQ(watch.counts().locks, 0);
    }
    ASSERT_EQ(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &bypassOff, sizeof bypassOff),
              noErr);
}

// The input callback schedules events within the render until the unit
// refuses: the events are kept without allocating, the refusal is
// kAudioUnitErr_CannotDoInCurrentContext, and the events taken all act.
TEST(AuAudioThread, SchedulingWithinARenderAllocatesNothing) {
    Unit unit;
    SignalSource signal = makeSignal(4096, 8);
    ActingSource source{signal, {}};
    unit.connect(source);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    int taken = 0;
    OSStatus refusal = noErr;
    bool scheduled = false;
    source.action = [&] {
        if (scheduled) return;
        scheduled = true;
        for (int k = 1; k <= 2000; ++k) {
            const AudioUnitParameterEvent events[] = {
                immediate(kFader, 0, float(k) / 4096.0f),
                ramped(kThresh, 10, 20, 0.5f, float(k) / 4096.0f)};
            refusal = AudioUnitScheduleParameters(unit.get(), events, 2);
            if (refusal != noErr) break;
            taken = k;
        }
    };
    std::vector<float> left(256), right(256);
    HostBufferList list(2);
    list.set(0, left.data(), 256);
    list.set(1, right.data(), 256);
    AudioThreadCounts seen;
    {
        AudioThreadWatch watch;
        ASSERT_EQ(unit.renderInto(256, list.get()), noErr);
        seen = watch.counts();
    }
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
    EXPECT_EQ(refusal, kAudioUnitErr_CannotDoInCurrentContext);
    ASSERT_GT(taken, 0);
    EXPECT_EQ(unit.parameter(kFader), float(taken) / 4096.0f);
    EXPECT_EQ(unit.parameter(kThresh), float(taken) / 4096.0f);
}

}  // namespace
}  // namespace tandrel::test
