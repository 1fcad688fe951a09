// Rendering through AudioUnitRender: bit for bit the kernel's Audio Unit path
// under flush-to-zero, slices at scheduled events, bypass, reset and the
// refusals before initialisation and above the slice limit.

#include <cmath>

#include "AuHost.h"
#include "GoldenScenario.h"

namespace tandrel::test {
namespace {

// A unit and its reference, both started from one seed.
struct Rig {
    Unit unit;
    // The unit pulls its input from here through the callback, which moves position. The reference
    // reads the same samples by an offset passed to it, so both sides see one signal.
    SignalSource source;
    Reference reference;
    // These hold one element more than the block rendered. renderBoth refills all four, so
    // expectSame has to run before the next renderBoth.
    std::vector<float> outL, outR, refL, refR;

    // The sample rate and the input are in place before AudioUnitInitialize, and the reference
    // gets the same rate. From here on the two sides stay in step only if each change reaches
    // both.
    explicit Rig(Float64 rate, std::size_t frames = 1 << 15, unsigned seed = 1234)
        : source(makeSignal(frames, seed)) {
        unit.setSampleRate(rate);
        unit.connect(source);
        reference.sampleRate = rate;
        // Initialising resets the unit, and a reset draws seeds from the process-wide generator,
        // so srand comes directly before it. Another draw in between would start the unit from
        // other seeds than the reference, which is given the seed as an argument.
        std::srand(seed);
        EXPECT_EQ(AudioUnitInitialize(unit.get()), noErr);
        reference.reset(seed);
    }

    // The parameter id doubles as the index into the reference's values. Setting a parameter on
    // the unit alone would make the next expectSame fail.
    void setParameter(AudioUnitParameterID id, float value) {
        unit.setParameter(id, value);
        reference.values[id] = value;
    }

    // Renders one buffer through the unit and the same block through the
    // reference; the outputs are left in outL/outR and refL/refR.
    void renderBoth(UInt32 frames) {
        // Read before the render, because the unit's pull moves position and the reference needs
        // the place where the block began.
        const std::size_t from = source.position;
        // The extra element holds -9 as a sentinel. For 512 frames the vectors have 513 elements,
        // and index 512 must still be -9 on both sides; a write past the end by one side shows up
        // in expectSame.
        outL.assign(frames + 1, -9.0f);
        outR.assign(frames + 1, -9.0f);
        refL.assign(frames + 1, -9.0f);
        refR.assign(frames + 1, -9.0f);
        // A failed ASSERT leaves this function but not the calling test. The reference buffers
        // then still hold -9 and the reference has not advanced, so failures reported after this
        // one follow from it.
        ASSERT_EQ(unit.render(frames, outL.data(), outR.data()), noErr);
        // The unit must consume exactly the frames it renders. With any other count the next block
        // would begin at a different sample than the one after this block.
        ASSERT_EQ(source.position, from + frames);
        reference.process(source, from, frames, refL.data(), refR.data());
    }

    // The comparison is on bits because == would accept 0.0f for -0.0f and reject a NaN against
    // itself. The loop runs to size(), so it includes the sentinel after the last frame.
    void expectSame(const std::string& what) {
        ASSERT_EQ(outL.size(), refL.size());
        for (std::size_t i = 0; i < outL.size(); ++i) {
            ASSERT_EQ(bitsOf(outL[i]), bitsOf(refL[i])) << what << ": left frame " << i;
            ASSERT_EQ(bitsOf(outR[i]), bitsOf(refR[i])) << what << ": right frame " << i;
        }
    }

    bool outputDiffersFromReference() const {
        for (std::size_t i = 0; i < outL.size(); ++i)
            if (bitsOf(outL[i]) != bitsOf(refL[i]) || bitsOf(outR[i]) != bitsOf(refR[i]))
                return true;
        return false;
    }
};

class AuRenderAtRate : public ::testing::TestWithParam<Float64> {};

TEST_P(AuRenderAtRate, MatchesTheKernelBitForBit) {
    Rig rig(GetParam());
    // Buffers of many sizes, with parameter changes between them; each render
    // continues the state of the one before.
    const UInt32 sizes[] = {512, 1, 333, 1156, 64, 2, 1000, 777, 1156, 256};
    // Each row holds kHigh, kThresh and kFader in that order, and kBassF is half of the first. Ten
    // blocks go through the five rows twice: block 7, with 777 frames, takes row 7 % 5 = 2, so
    // kHigh is 0.1, kBassF 0.05, kThresh 0.6 and kFader 0.3.
    const float values[][3] = {{0.5f, 1.0f, 0.5f},
                               {0.9f, 0.2f, 0.75f},
                               {0.1f, 0.6f, 0.3f},
                               {0.5f, 0.05f, 1.0f},
                               {0.0f, 1.0f, 0.0f}};
    int block = 0;
    // The sizes add up to 5257 frames, well within the 32768 the rig's signal has by default.
    // Larger or further sizes need that total kept below the signal's length, and none may exceed
    // the 1156 frames a unit accepts by default.
    for (UInt32 frames : sizes) {
        const float* v = values[block % 5];
        rig.setParameter(kHigh, v[0]);
        rig.setParameter(kBassF, v[0] * 0.5f);
        rig.setParameter(kThresh, v[1]);
        rig.setParameter(kFader, v[2]);
        rig.renderBoth(frames);
        rig.expectSame("block " + std::to_string(block));
        ++block;
    }
}

// The rate is cast to int for the test's name because GoogleTest accepts letters, digits and
// underscores there, and the text of a floating-point number would contain a dot.
INSTANTIATE_TEST_SUITE_P(Rates, AuRenderAtRate,
                         ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                         [](const auto& info) { return std::to_string(int(info.param)); });

TEST(AuRender, FlushToZeroIsOnDuringTheCallAndRestoredAfter) {
    Rig rig(44100.0);
    const std::uint64_t before = test::floatingPointControl();
    // If the mode were already on in the host, seeing it inside the callback would prove nothing
    // about the unit, so the test stops here.
    ASSERT_EQ(before & test::kFlushToZeroBits, 0u) << "the test host runs without flush-to-zero";
    rig.renderBoth(1024);
    EXPECT_EQ(rig.source.controlSeen & test::kFlushToZeroBits, test::kFlushToZeroBits)
        << "the input callback runs inside the call";
    EXPECT_EQ(rig.source.busSeen, 0u) << "input is pulled from input element 0";
    // The whole control word is compared, not just the flush bits, so a changed rounding mode or
    // exception mask would fail here too.
    EXPECT_EQ(test::floatingPointControl(), before);
    rig.expectSame("first block");
}

// The golden scenario whose quiet blocks depend on flush-to-zero, run through
// the unit block by block: it matches the kernel under the mode, and the
// kernel without the mode gives other bits.
TEST(AuRender, FlushToZeroScenarioMatchesOnlyUnderTheMode) {
    const golden::Scenario s = golden::loadScenario(TANDREL_AU_FTZ_SCENARIO);
    Unit unit;
    SignalSource source;
    source.left = s.inL32;
    source.right = s.inR32;
    // The unit gets its rate once, from the first block, while the references take a rate from
    // each block. The scenario must therefore have at least one block and keep one rate
    // throughout, or the comparison fails.
    unit.setSampleRate(s.blocks.front().auRate());
    unit.connect(source);
    std::srand(31337);
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    // Both start from the seed the unit was initialised with, so a difference between them can
    // only come from how their kernels are run, not from their seeds.
    Reference underMode, withoutMode;
    underMode.reset(31337);
    withoutMode.reset(31337);

    bool differsWithoutMode = false;
    std::size_t offset = 0;
    for (const golden::Block& b : s.blocks) {
        const auto frames = static_cast<UInt32>(b.frames);
        for (AudioUnitParameterID id = 0; id < 10; ++id) unit.setParameter(id, b.values[id]);
        std::vector<float> l(frames + 1, -9.0f), r(frames + 1, -9.0f);
        std::vector<float> refL(frames + 1, -9.0f), refR(frames + 1, -9.0f);
        std::vector<float> plainL(frames + 1, -9.0f), plainR(frames + 1, -9.0f);
        ASSERT_EQ(unit.render(frames, l.data(), r.data()), noErr);
        underMode.values = withoutMode.values = b.values;
        underMode.sampleRate = withoutMode.sampleRate = b.auRate();
        underMode.process(source, offset, frames, refL.data(), refR.data());
        BlockSettings<AuRules> settings{b.values, b.auRate()};
        // The kernel is called directly here, not through Reference::process, so it runs in the
        // test's own floating-point mode. It gets the same input, values and rate as the other
        // two.
        withoutMode.kernel.process(s.inL32.data() + offset, s.inR32.data() + offset, plainL.data(),
                                   plainR.data(), frames, settings);
        // The bound is inclusive to cover the sentinel at index frames. It is -9 in the plain
        // buffers as well, so it cannot set differsWithoutMode by itself.
        for (std::size_t i = 0; i <= frames; ++i) {
            ASSERT_EQ(bitsOf(l[i]), bitsOf(refL[i])) << "left " << offset + i;
            ASSERT_EQ(bitsOf(r[i]), bitsOf(refR[i])) << "right " << offset + i;
            differsWithoutMode |=
                bitsOf(l[i]) != bitsOf(plainL[i]) || bitsOf(r[i]) != bitsOf(plainR[i]);
        }
        offset += frames;
    }
    // The blocks together must use up the whole input. A shortfall would mean that the end of the
    // scenario was never compared.
    EXPECT_EQ(offset, s.inL32.size());
    // One differing sample in the whole run is enough. Without this check the equalities above
    // would also hold for a scenario on which the mode has no effect.
    EXPECT_TRUE(differsWithoutMode);
}

TEST(AuRender, ZeroFramesRunsOnlyTheBlockSetup) {
    Rig rig(48000.0);
    rig.renderBoth(300);
    rig.expectSame("before");

    // The fader moves at the empty block: the next block ramps from there.
    rig.setParameter(kFader, 0.9f);
    // Single floats suffice as output because a render of no frames may write nothing. Their -9
    // must survive, and position must stay where it was.
    float canaryL = -9.0f, canaryR = -9.0f;
    const std::size_t position = rig.source.position;
    ASSERT_EQ(rig.unit.render(0, &canaryL, &canaryR), noErr);
    EXPECT_EQ(canaryL, -9.0f);
    EXPECT_EQ(canaryR, -9.0f);
    EXPECT_EQ(rig.source.position, position);
    Reference skipped = rig.reference;  // what a unit that skipped the empty block would give
    float none = 0.0f;
    // The reference runs an empty block too, which carries the fader value 0.9 into its state. The
    // copy taken just before does not get this call.
    rig.reference.process(rig.source, position, 0, &none, &none);
    EXPECT_EQ(none, 0.0f);

    rig.setParameter(kFader, 0.2f);
    // The copy gets the current values as well, so it differs from the rig's reference only in the
    // state left by the empty block: one ramps to 0.2 from 0.9, the other from the fader value
    // before that.
    skipped.values = rig.reference.values;
    rig.renderBoth(300);
    rig.expectSame("after the empty block");
    std::vector<float> l(301, -9.0f), r(301, -9.0f);
    skipped.process(rig.source, position, 300, l.data(), r.data());
    EXPECT_NE(std::memcmp(l.data(), rig.refL.data(), 300 * sizeof(float)), 0)
        << "the empty block must change what follows";
}

TEST(AuRender, InitializeResetsAndRendersContinueOneState) {
    Rig rig(44100.0);
    rig.renderBoth(400);
    rig.expectSame("first");
    rig.renderBoth(400);
    rig.expectSame("second continues the first");

    // A reset between renders restarts from the initial state with new seeds.
    std::srand(777);
    // The reset takes its seeds from the generator seeded just above, so the reference's reset
    // must be given the same 777.
    ASSERT_EQ(AudioUnitReset(rig.unit.get(), kAudioUnitScope_Global, 0), noErr);
    // The copy is taken before the reference is reset and stands for a unit that ignored the call.
    // Its output for the same block must differ, or the equality after the reset would prove
    // nothing.
    Reference continued = rig.reference;
    rig.reference.reset(777);
    rig.renderBoth(400);
    rig.expectSame("after reset");
    std::vector<float> l(401, -9.0f), r(401, -9.0f);
    // renderBoth has already moved position past the block, so going back 400 frames finds the
    // samples the unit has just processed.
    continued.process(rig.source, rig.source.position - 400, 400, l.data(), r.data());
    EXPECT_NE(std::memcmp(l.data(), rig.outL.data(), 400 * sizeof(float)), 0);

    // A second Initialize of an initialised unit changes nothing; after
    // Uninitialize it initialises, and resets, again.
    ASSERT_EQ(AudioUnitInitialize(rig.unit.get()), noErr);
    // The reference is not reset here. Had the second initialisation reset the unit, its state
    // would have parted from the reference's and the comparison would fail.
    rig.renderBoth(100);
    rig.expectSame("second initialize is no reset");
    ASSERT_EQ(AudioUnitUninitialize(rig.unit.get()), noErr);
    float l1, r1;
    EXPECT_EQ(rig.unit.render(1, &l1, &r1), kAudioUnitErr_Uninitialized);
    std::srand(4242);
    ASSERT_EQ(AudioUnitInitialize(rig.unit.get()), noErr);
    rig.reference.reset(4242);
    rig.renderBoth(100);
    rig.expectSame("initialised again");
}

TEST(AuRender, RefusedBeforeInitialisationAndAboveTheSliceLimit) {
    Unit u;
    SignalSource source = makeSignal(8192, 5);
    u.connect(source);
    std::vector<float> l(8192), r(8192);
    EXPECT_EQ(u.render(16, l.data(), r.data()), kAudioUnitErr_Uninitialized);
    // The refusal has to come before any input is pulled; otherwise the host's source would lose
    // frames that were never rendered.
    EXPECT_EQ(source.calls, 0);

    UInt32 maxFrames = 0, size = sizeof maxFrames;
    ASSERT_EQ(AudioUnitGetProperty(u.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &maxFrames, &size),
              noErr);
    EXPECT_EQ(maxFrames, 1156u);
    ASSERT_EQ(AudioUnitInitialize(u.get()), noErr);
    // One frame above the limit is refused and exactly 1156 is accepted, which pins the boundary
    // from both sides.
    EXPECT_EQ(u.render(1157, l.data(), r.data()), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(source.calls, 0);
    EXPECT_EQ(u.render(1156, l.data(), r.data()), noErr);

    // A larger limit is taken before initialisation only.
    const UInt32 bigger = 8192;
    EXPECT_EQ(AudioUnitSetProperty(u.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &bigger, sizeof bigger),
              kAudioUnitErr_Initialized);
    ASSERT_EQ(AudioUnitUninitialize(u.get()), noErr);
    ASSERT_EQ(AudioUnitSetProperty(u.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &bigger, sizeof bigger),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(u.get()), noErr);
    // The signal has 8192 frames and the accepted render used 1156 of them. Without the rewind,
    // this render would need samples up to 1156 + 8192 = 9348, past the end.
    source.position = 0;
    EXPECT_EQ(u.render(8192, l.data(), r.data()), noErr);
}

TEST(AuRender, ScheduledEventsCutTheRenderIntoSlices) {
    Rig rig(96000.0);
    rig.renderBoth(128);
    rig.expectSame("before");

    // Offsets 0 (no cut), 100 twice (one cut), 200, and 300 past the buffer.
    const AudioUnitParameterEvent events[] = {
        immediate(kFader, 100, 0.8f), immediate(kThresh, 100, 0.3f), immediate(kHigh, 0, 0.9f),
        immediate(kHighF, 200, 0.1f), immediate(kBass, 300, 0.05f)};
    // The list is not in time order, since the event at offset 0 stands third. The expected output
    // below therefore needs the unit to go by offset, not by place in the list.
    ASSERT_EQ(AudioUnitScheduleParameters(rig.unit.get(), events, 5), noErr);
    std::vector<float> l(257, -9.0f), r(257, -9.0f);
    const std::size_t from = rig.source.position;
    ASSERT_EQ(rig.unit.render(256, l.data(), r.data()), noErr);

    std::vector<float> refL(257, -9.0f), refR(257, -9.0f);
    rig.reference.values[kHigh] = 0.9f;
    // The 256 frames fall into slices of 100, 100 and 56. The reference makes one process call per
    // slice because each call runs the block setup again, so a single call would not give these
    // bits.
    rig.reference.process(rig.source, from, 100, refL.data(), refR.data());
    // Both changes at offset 100 go in before one process call. An extra empty slice between them
    // would run the block setup once more, which can alter what follows.
    rig.reference.values[kFader] = 0.8f;
    rig.reference.values[kThresh] = 0.3f;
    rig.reference.process(rig.source, from + 100, 100, refL.data() + 100, refR.data() + 100);
    rig.reference.values[kHighF] = 0.1f;
    rig.reference.process(rig.source, from + 200, 56, refL.data() + 200, refR.data() + 200);
    for (std::size_t i = 0; i < 257; ++i) {
        ASSERT_EQ(bitsOf(l[i]), bitsOf(refL[i])) << "left " << i;
        ASSERT_EQ(bitsOf(r[i]), bitsOf(refR[i])) << "right " << i;
    }
    // The event past the end is in place for the next render, and the events
    // are spent: the next render is one slice.
    EXPECT_EQ(rig.unit.parameter(kBass), 0.05f);
    EXPECT_EQ(rig.unit.parameter(kFader), 0.8f);
    rig.reference.values[kBass] = 0.05f;
    rig.renderBoth(256);
    rig.expectSame("after");
}

TEST(AuRender, RampedEventsCutAtBothEnds) {
    Rig rig(44100.0);
    AudioUnitParameterEvent ramp{};
    ramp.scope = kAudioUnitScope_Global;
    ramp.parameter = kFader;
    ramp.eventType = kParameterEvent_Ramped;
    ramp.eventValues.ramp.startBufferOffset = 64;
    ramp.eventValues.ramp.durationInFrames = 128;
    ramp.eventValues.ramp.startValue = 0.2f;
    ramp.eventValues.ramp.endValue = 0.6f;
    ASSERT_EQ(AudioUnitScheduleParameters(rig.unit.get(), &ramp, 1), noErr);
    std::vector<float> l(300), r(300), refL(300), refR(300);
    ASSERT_EQ(rig.unit.render(300, l.data(), r.data()), noErr);
    // The ramp starts at 64 and ends at 64 + 128 = 192, leaving 300 - 192 = 108 frames. The fader
    // keeps its default up to 64, takes the start value for the whole middle slice and the end
    // value after it; no parameter value in between is ever set.
    rig.reference.process(rig.source, 0, 64, refL.data(), refR.data());
    rig.reference.values[kFader] = 0.2f;
    rig.reference.process(rig.source, 64, 128, refL.data() + 64, refR.data() + 64);
    rig.reference.values[kFader] = 0.6f;
    rig.reference.process(rig.source, 192, 108, refL.data() + 192, refR.data() + 192);
    EXPECT_EQ(std::memcmp(l.data(), refL.data(), 300 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r.data(), refR.data(), 300 * sizeof(float)), 0);
}

OSStatus setBypass(AudioUnit unit, UInt32 on) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                &on, sizeof on);
}

TEST(AuRender, BypassPassesAudioUntouchedAndSwitchingOffResets) {
    Rig rig(48000.0);
    rig.renderBoth(200);
    rig.expectSame("processed");

    ASSERT_EQ(setBypass(rig.unit.get(), 1), noErr);
    UInt32 on = 0, size = sizeof on;
    ASSERT_EQ(AudioUnitGetProperty(rig.unit.get(), kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, &size),
              noErr);
    EXPECT_EQ(on, 1u);
    const std::size_t from = rig.source.position;
    std::vector<float> l(500, -9.0f), r(500, -9.0f);
    ASSERT_EQ(rig.unit.render(500, l.data(), r.data()), noErr);
    // Bypassed output is compared with the source itself and not with the reference, which stands
    // still until it is reset below.
    EXPECT_EQ(std::memcmp(l.data(), rig.source.left.data() + from, 500 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r.data(), rig.source.right.data() + from, 500 * sizeof(float)), 0);
    ASSERT_EQ(setBypass(rig.unit.get(), 1), noErr);  // already on: nothing happens
    // An event scheduled while bypassed still moves its parameter, and is spent.
    const AudioUnitParameterEvent fader = immediate(kFader, 10, 0.3f);
    ASSERT_EQ(AudioUnitScheduleParameters(rig.unit.get(), &fader, 1), noErr);
    ASSERT_EQ(rig.unit.render(20, l.data(), r.data()), noErr);
    EXPECT_EQ(rig.unit.parameter(kFader), 0.3f);
    rig.reference.values[kFader] = 0.3f;

    std::srand(99);
    // Switching bypass off resets the unit and so draws seeds, which is why srand comes first. The
    // 520 frames rendered while bypassed do not matter to the reference, as renderBoth reads the
    // source position afresh.
    ASSERT_EQ(setBypass(rig.unit.get(), 0), noErr);
    rig.reference.reset(99);
    rig.renderBoth(200);
    rig.expectSame("after bypass: reset");

    // Switching off what is already off neither resets nor draws seeds.
    std::srand(5);
    ASSERT_EQ(setBypass(rig.unit.get(), 0), noErr);
    rig.renderBoth(200);
    rig.expectSame("no second reset");
}

TEST(AuRender, HostWithoutBuffersGetsTheUnitsOwn) {
    Rig rig(44100.0);
    HostBufferList list(2);
    list.set(0, nullptr, 0);
    list.set(1, nullptr, 0);
    // Both buffers go in with null data and size 0. The unit has to put its own pointers and the
    // byte size, 700 * 4 = 2800, into the host's list.
    ASSERT_EQ(rig.unit.renderInto(700, list.get()), noErr);
    std::vector<float> refL(700), refR(700);
    rig.reference.process(rig.source, 0, 700, refL.data(), refR.data());
    const AudioBufferList* out = list.get();
    ASSERT_NE(out->mBuffers[0].mData, nullptr);
    ASSERT_NE(out->mBuffers[1].mData, nullptr);
    EXPECT_EQ(out->mBuffers[0].mDataByteSize, 700 * sizeof(float));
    EXPECT_EQ(std::memcmp(out->mBuffers[0].mData, refL.data(), 700 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(out->mBuffers[1].mData, refR.data(), 700 * sizeof(float)), 0);
}

OSStatus setInPlace(AudioUnit unit, UInt32 on) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global,
                                0, &on, sizeof on);
}

TEST(AuInPlaceProcessing, OnByDefaultAndAGlobalSwitch) {
    Unit unit;
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.get(), kAudioUnitProperty_InPlaceProcessing,
                                       kAudioUnitScope_Global, 0, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(UInt32));
    EXPECT_TRUE(writable);
    const auto inPlace = [&] {
        // The start value 99 is neither of the expected answers, so a call that reports success
        // without writing anything is still caught.
        UInt32 value = 99, valueSize = sizeof value;
        EXPECT_EQ(AudioUnitGetProperty(unit.get(), kAudioUnitProperty_InPlaceProcessing,
                                       kAudioUnitScope_Global, 0, &value, &valueSize),
                  noErr);
        return value;
    };
    EXPECT_EQ(inPlace(), 1u);
    ASSERT_EQ(setInPlace(unit.get(), 0), noErr);
    EXPECT_EQ(inPlace(), 0u);
    // Any value other than 0 switches it on, and it reads back as 1, not as the 7 written.
    ASSERT_EQ(setInPlace(unit.get(), 7), noErr);
    EXPECT_EQ(inPlace(), 1u);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        EXPECT_EQ(AudioUnitGetPropertyInfo(unit.get(), kAudioUnitProperty_InPlaceProcessing, scope,
                                           0, &size, &writable),
                  kAudioUnitErr_InvalidScope);
        const UInt32 off = 0;
        EXPECT_EQ(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_InPlaceProcessing, scope, 0,
                                       &off, sizeof off),
                  kAudioUnitErr_InvalidScope);
    }
    // The value is 0 in two bytes, so a unit that overlooked the size could take it as off. The
    // read afterwards shows that the refused call changed nothing.
    const UInt16 tooShort = 0;
    EXPECT_EQ(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_InPlaceProcessing,
                                   kAudioUnitScope_Global, 0, &tooShort, sizeof tooShort),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(inPlace(), 1u);
}

// The input pulled into the output buffers, or into the unit's own: the
// buffers the callback is given, and every output bit the same either way.
struct WhereInputGoes {
    SignalSource& source;
    // Overwritten at each pull, so after a render it holds the left buffer of the last one.
    const void* bufferSeen = nullptr;

    static OSStatus render(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                           UInt32 inNumberFrames, AudioBufferList* ioData) {
        auto& w = *static_cast<WhereInputGoes*>(refCon);
        w.bufferSeen = ioData->mBuffers[0].mData;
        // The call is passed on with the source as its refCon, so the signal and position behave
        // as if the source were connected directly.
        return SignalSource::render(&w.source, ioActionFlags, inTimeStamp, inBusNumber,
                                    inNumberFrames, ioData);
    }
};

TEST(AuInPlaceProcessing, SeparateBuffersGiveTheSameBits) {
    Rig inPlace(48000.0), separate(48000.0);
    ASSERT_EQ(setInPlace(separate.unit.get(), 0),
              noErr);  // after initialisation: a host may switch any time
    // The unit keeps the address of these objects as refCon, so they must live through every
    // render below. Setting the callback replaces the connection the Rig made.
    WhereInputGoes inPlaceInput{inPlace.source}, separateInput{separate.source};
    for (auto [rig, input] :
         {std::pair{&inPlace, &inPlaceInput}, std::pair{&separate, &separateInput}}) {
        const AURenderCallbackStruct callback{&WhereInputGoes::render, input};
        ASSERT_EQ(AudioUnitSetProperty(rig->unit.get(), kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &callback, sizeof callback),
                  noErr);
    }
    // Whole buffers, slices at scheduled events, and then bypass.
    for (UInt32 frames : {512u, 1u, 1156u, 300u}) {
        for (Rig* rig : {&inPlace, &separate}) {
            // The event at frames / 2 splits the block: 512 frames are cut at 256 with the fader
            // at about 0.762. For one frame the offset is 0 and nothing is cut. The references are
            // not told of these events, so only the two units are compared with each other.
            const AudioUnitParameterEvent fader =
                immediate(kFader, frames / 2, 0.25f + 0.001f * frames);
            ASSERT_EQ(AudioUnitScheduleParameters(rig->unit.get(), &fader, 1), noErr);
            rig->renderBoth(frames);
        }
        // The pointer is the start of the output even when an event cuts the block, so the input
        // arrives in one pull ahead of the slices. A pull per slice would leave the pointer at
        // frame 256 of 512.
        EXPECT_EQ(inPlaceInput.bufferSeen, inPlace.outL.data());
        EXPECT_NE(separateInput.bufferSeen, separate.outL.data());
        // One frame more: the sentinel after the last frame is untouched in both.
        ASSERT_EQ(
            std::memcmp(inPlace.outL.data(), separate.outL.data(), (frames + 1) * sizeof(float)),
            0);
        ASSERT_EQ(
            std::memcmp(inPlace.outR.data(), separate.outR.data(), (frames + 1) * sizeof(float)),
            0);
    }
    // With separate buffers the input is not already in the output, so bypass has to copy it
    // there.
    ASSERT_EQ(setBypass(separate.unit.get(), 1), noErr);
    const std::size_t from = separate.source.position;
    std::vector<float> l(400, -9.0f), r(400, -9.0f);
    ASSERT_EQ(separate.unit.render(400, l.data(), r.data()), noErr);
    EXPECT_EQ(std::memcmp(l.data(), separate.source.left.data() + from, 400 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r.data(), separate.source.right.data() + from, 400 * sizeof(float)), 0);
}

}  // namespace
}  // namespace tandrel::test
