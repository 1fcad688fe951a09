// The Audio Unit's render path neither allocates nor locks: renders through
// the host-side call, plain, sliced by scheduled parameter events and
// bypassed, run under a watch that counts heap allocations and mutex locks
// on the rendering thread.

#include <gtest/gtest.h>

#include "AudioThreadHooks.h"
#include "au/AuHost.h"

namespace tandrel::test {
namespace {

AudioUnitParameterEvent immediate(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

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

}  // namespace
}  // namespace tandrel::test
