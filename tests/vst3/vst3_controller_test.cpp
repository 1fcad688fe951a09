// Buses and arrangements, the parameters and their texts, and the state,
// through the binary interface; texts and chunks against the VST 2.4
// plug-in of the same build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "TestModule.h"
#include "params/StateChunk.h"
#include "vst3/sdk/Vst3Strings.h"

namespace tandrel::vst3host {
namespace {

using test::bitsOf;

// Calls the plug-in through its component, processor and controller interfaces and checks result
// codes, returned values and texts, asking a VST 2.4 instance the same questions where it has an
// equivalent. Two sets of parameter values run through the tests. controllerValues() is the
// controller's view, reached by setParamNormalized and setComponentState, while componentValues()
// is what the audio side uses, reached by the queues given to process() and by the component's
// setState. A test that changes one set must read back that set, and the stream test checks that a
// refused load leaves both alone.
class Vst3Controller : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so both plug-ins start from their defaults
    // and a test may leave values changed.
    Vst3Instance plugin{testModule()};
    vsthost::PluginInstance vst2{vsthost::testLibrary()};
    IComponent& component() { return plugin.component(); }
    IAudioProcessor& processor() { return plugin.processor(); }
    IEditController& controller() { return plugin.controller(); }
};

TEST_F(Vst3Controller, OneStereoBusEachWayAndNoEventBus) {
    EXPECT_EQ(component().getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component().getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component().getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component().getBusCount(kEvent, kOutput), 0);
    for (BusDirection dir : {kInput, kOutput}) {
        BusInfo bus{};
        ASSERT_EQ(component().getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.mediaType, kAudio);
        EXPECT_EQ(bus.direction, dir);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(narrowText(bus.name, 128), dir == kInput ? "Input" : "Output");
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, static_cast<uint32>(kDefaultActive));
        // Starts at 0, so a call that returned kResultOk without writing the arrangement would
        // fail the comparison with 0x3, the left and right speaker bits.
        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(processor().getBusArrangement(dir, 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, 0x3u);
        EXPECT_EQ(component().activateBus(kAudio, dir, 0, 1), kResultOk);
        EXPECT_EQ(processor().getBusArrangement(dir, 1, arrangement), kInvalidArgument);
    }
    BusInfo bus{};
    EXPECT_EQ(component().getBusInfo(kAudio, kInput, 1, bus), kInvalidArgument);
    EXPECT_EQ(component().getBusInfo(kEvent, kInput, 0, bus), kInvalidArgument);
    // Direction 2 is neither kInput nor kOutput; it must be refused rather than treated as one of
    // them.
    EXPECT_EQ(component().getBusInfo(kAudio, 2, 0, bus), kInvalidArgument);
    EXPECT_EQ(component().activateBus(kEvent, kInput, 0, 1), kInvalidArgument);
}

TEST_F(Vst3Controller, OnlyStereoArrangementsAreTaken) {
    struct Case {
        std::vector<SpeakerArrangement> ins, outs;
        tresult expected;
    };
    // An arrangement has one bit per speaker: 0x80000 has one bit set, 0x3 two and 0x3F six.
    const SpeakerArrangement mono = 0x80000, stereo = 0x3, surround = 0x3F;
    const Case cases[] = {
        {{stereo}, {stereo}, kResultTrue},
        {{mono}, {mono}, kResultFalse},
        {{mono}, {stereo}, kResultFalse},
        {{stereo}, {surround}, kResultFalse},
        {{stereo, stereo}, {stereo}, kResultFalse},
        {{}, {stereo}, kResultFalse},
        {{0}, {0}, kResultFalse},
    };
    for (const Case& c : cases) {
        // Copied because the call takes pointers to non-const arrangements while the cases are
        // const. An empty list goes in as a null pointer with a count of 0.
        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        EXPECT_EQ(processor().setBusArrangements(ins.empty() ? nullptr : ins.data(),
                                                 static_cast<int32>(ins.size()), outs.data(),
                                                 static_cast<int32>(outs.size())),
                  c.expected);
        // Whatever the answer was, both buses must still report stereo, so a refused proposal may
        // not be half applied. The result of getBusArrangement is not checked here, but a failed
        // call would leave the 0 and show up.
        for (BusDirection dir : {kInput, kOutput}) {
            SpeakerArrangement arrangement = 0;
            processor().getBusArrangement(dir, 0, arrangement);
            EXPECT_EQ(arrangement, stereo);
        }
    }
}

TEST_F(Vst3Controller, ProcessingAnswers) {
    EXPECT_EQ(processor().canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor().canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(processor().canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(processor().getLatencySamples(), 0u);
    // An infinite tail tells the host that sound may go on after the input falls silent, so it
    // should not stop calling process() on silence.
    EXPECT_EQ(processor().getTailSamples(), kInfiniteTail);
    // The rate and the block size are ordinary values, so the sample size 2 is the one reason for
    // the refusal.
    ProcessSetup badSize{kRealtime, 2, 512, 48000.0};
    EXPECT_EQ(processor().setupProcessing(badSize), kInvalidArgument);
    TUID cid;
    // A host that gets no class id here has no separate controller class to create and asks the
    // component itself for the controller interface.
    EXPECT_EQ(component().getControllerClassId(cid), kNotImplemented);
    EXPECT_EQ(controller().createView("editor"), nullptr);
    EXPECT_EQ(controller().setComponentHandler(nullptr), kResultOk);
    // A host may initialise and terminate each role.
    EXPECT_EQ(controller().initialize(nullptr), kResultOk);
    EXPECT_EQ(controller().terminate(), kResultOk);
    // The controller's role has just been terminated, yet the component must still answer, and
    // must accept being initialised again after its own termination.
    EXPECT_EQ(component().terminate(), kResultOk);
    EXPECT_EQ(component().initialize(nullptr), kResultOk);
}

TEST_F(Vst3Controller, ParametersAreTheVst2PluginsTen) {
    ASSERT_EQ(controller().getParameterCount(), 10);
    for (int32 i = 0; i < 10; ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(i, info), kResultOk);
        char name[80] = {}, label[80] = {};
        vst2.dispatch(vst::effGetParamName, i, 0, name);
        vst2.dispatch(vst::effGetParamLabel, i, 0, label);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(narrowText(info.title, 128), name);
        EXPECT_EQ(narrowText(info.shortTitle, 128), name);
        EXPECT_EQ(narrowText(info.units, 128), label);
        EXPECT_EQ(info.stepCount, 0);
        // The float widens to double exactly, so the default has to be the very float the VST 2.4
        // plug-in returns. A default of 0.1 would not equal 0.1f, which is about 0.1000000015.
        const float vst2Default = vst2.effect().getParameter(&vst2.effect(), i);
        EXPECT_EQ(info.defaultNormalizedValue, vst2Default);
        EXPECT_EQ(controller().getParamNormalized(info.id), vst2Default);
        EXPECT_EQ(info.unitId, 0);
        EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate);
    }
    vst3::ParameterInfo info{};
    EXPECT_EQ(controller().getParameterInfo(10, info), kInvalidArgument);
    EXPECT_EQ(controller().getParameterInfo(-1, info), kInvalidArgument);
    EXPECT_EQ(controller().setParamNormalized(10, 0.5), kInvalidArgument);
    // getParamNormalized returns the value itself and has no result code, so an unknown id reads
    // as 0.0.
    EXPECT_EQ(controller().getParamNormalized(kNoParamId), 0.0);
}

TEST_F(Vst3Controller, DisplayTextsAreTheVst2Plugins) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.5,  1.0,      0.0,         0.25,
                             0.7,  0.999999, 1e-7,        -0.0,
                             -0.5, 12.345,   9999999.0,   1e7,
                             inf,  -inf,     0.1 + 1e-12, std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        String128 text;
        // Fills the text with non-zero units, so a missing terminator cannot be hidden by a zero
        // that was already in the buffer.
        std::memset(text, 0xA5, sizeof text);
        ASSERT_EQ(controller().getParamStringByValue(3, v, text), kResultOk);
        // The VST 2.4 plug-in formats the value it holds, so the value has to be set before the
        // display is asked for. The cast matters for 0.1 + 1e-12, which becomes the same float as
        // 0.1; the VST3 text must match that too.
        vst2.effect().setParameter(&vst2.effect(), 3, static_cast<float>(v));
        char display[80] = {};
        vst2.dispatch(vst::effGetParamDisplay, 3, 0, display);
        EXPECT_EQ(narrowText(text, 128), display) << "value " << v;
    }
    String128 text;
    EXPECT_EQ(controller().getParamStringByValue(10, 0.5, text), kInvalidArgument);
}

// A typed text reads back as the smallest float not below its decimal, so
// that the value shows as the text typed (the display truncates).
TEST_F(Vst3Controller, TypedTextsReadBackAsTheDisplaysInverse) {
    // The float nearest a tenth lies above it.
    const double tenth = static_cast<double>(0.1f);
    struct Case {
        std::u16string text;
        tresult result;
        // Compared only where the result is kResultOk; the zeros in the refused cases are never
        // looked at.
        double value;
    };
    // 0.9999999999 reads as 1.0 because the largest float below 1 is about 0.99999994, which is
    // under the typed decimal. 1.0000001 lies above 1 before any rounding and is refused.
    const Case cases[] = {
        {u"0.500000", kResultOk, 0.5},
        {u"1.000000", kResultOk, 1.0},
        {u"0", kResultOk, 0.0},
        {u".25", kResultOk, 0.25},
        {u"+0.5", kResultOk, 0.5},
        {u"  0.75 ", kResultOk, 0.75},
        {u"0.1", kResultOk, tenth},
        {u"0.9999999999", kResultOk, 1.0},
        {u"1.0000000000000000000000000000", kResultOk, 1.0},
        // Outside 0..1, and what is not a plain decimal number.
        {u"1.0000001", kResultFalse, 0},
        {u"1.5", kResultFalse, 0},
        {u"-0.5", kResultFalse, 0},
        {u"abc", kResultFalse, 0},
        {u"0.5x", kResultFalse, 0},
        {u"", kResultFalse, 0},
        {u"NaN", kResultFalse, 0},
        {u"25e-2", kResultFalse, 0},
        {u"0,5", kResultFalse, 0},
        {u".", kResultFalse, 0},
        // UTF-16 beyond ASCII: a full-width digit, a no-break space, and a
        // unit whose low byte alone would read as '5'.
        {u"0.\uFF15", kResultFalse, 0},
        {u"0.5\u00A0", kResultFalse, 0},
        {u"0.\u0135", kResultFalse, 0},
    };
    for (const Case& c : cases) {
        // Zeroed first, so the copied text is terminated; each case is far shorter than 128 units.
        String128 text = {};
        std::copy(c.text.begin(), c.text.end(), text);
        // No case expects -7, so a call that reports success without writing the value fails.
        ParamValue value = -7.0;
        const std::string shown(c.text.begin(), c.text.end());
        EXPECT_EQ(controller().getParamValueByString(2, text, value), c.result) << shown;
        if (c.result == kResultOk) {
            EXPECT_EQ(value, c.value) << shown;
        }
    }
    // A text that ends nowhere within its 128 units is refused.
    String128 unterminated;
    // All 128 units are digits, so a reader that looked for the terminator without a bound would
    // run off the array. With id 10 the same text gives kInvalidArgument instead, which shows that
    // a bad id outranks a bad text.
    std::fill(std::begin(unterminated), std::end(unterminated), u'0');
    ParamValue value = 0.0;
    EXPECT_EQ(controller().getParamValueByString(2, unterminated, value), kResultFalse);
    EXPECT_EQ(controller().getParamValueByString(10, unterminated, value), kInvalidArgument);
    EXPECT_EQ(controller().getParamValueByString(2, nullptr, value), kInvalidArgument);
}

// A host that lets the user type the value it shows must not move it: every
// text from 0.000000 to 1.000000 reads back to a value displayed as it.
TEST_F(Vst3Controller, EveryDisplayedTextReadsBackToItself) {
    int failures = 0;
    String128 typed = {};
    for (int k = 0; k <= 1000000; ++k) {
        char text[16];
        // k counts millionths: 250000 gives 0.250000 and 1000000 gives 1.000000.
        std::snprintf(text, sizeof text, "%d.%06d", k / 1000000, k % 1000000);
        // Nine units are the eight characters and the terminating zero. The comparison below
        // covers the same nine, so a shown text with extra digits does not match.
        for (int i = 0; i < 9; ++i) typed[i] = static_cast<char16>(text[i]);
        ParamValue value = -1.0;
        String128 shown = {};
        // Rounding to the nearest float would fail here: for 0.700000 that is about 0.69999999,
        // which a truncating display shows as 0.699999. The next float up, about 0.70000005, shows
        // as typed. The ids take turns through k % 10, so each text is tried on one parameter.
        const bool same = controller().getParamValueByString(k % 10, typed, value) == kResultOk &&
                          controller().getParamStringByValue(k % 10, value, shown) == kResultOk &&
                          std::equal(typed, typed + 9, shown);
        // Every mismatch is counted, but only the first five are printed, so a general failure
        // does not flood the log with a million messages.
        if (!same && ++failures <= 5)
            ADD_FAILURE() << text << " reads back as " << value << ", shown as "
                          << narrowText(shown, 128);
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(Vst3Controller, PlainAndNormalisedAreExactInverses) {
    // 1e-300 and the double just below 1 do not survive a float, where they become 0 and 1, so a
    // conversion that passed through float would fail the bit comparison.
    std::vector<double> values = {0.0, 1.0, 0.5,      1e-300, std::nextafter(1.0, 0.0),
                                  0.1, 0.3, 1.0 / 3.0};
    for (int i = 1; i < 1000; ++i) values.push_back(i / 999.0);
    for (ParamID id = 0; id < 10; ++id)
        for (double v : values) {
            // Both orders are checked, since undoing a conversion in one direction does not prove
            // the other.
            EXPECT_EQ(bitsOf(controller().plainParamToNormalized(
                          id, controller().normalizedParamToPlain(id, v))),
                      bitsOf(v));
            EXPECT_EQ(bitsOf(controller().normalizedParamToPlain(
                          id, controller().plainParamToNormalized(id, v))),
                      bitsOf(v));
        }
}

TEST_F(Vst3Controller, SetValuesAreKeptAsTheVst2PluginKeepsThem) {
    // 1.5 and -0.25 lie outside 0..1 and must be kept unclamped, unlike values restored from a
    // chunk. 1e-40 is a subnormal float, which must not be flushed to zero.
    const double values[] = {0.3, 1.5, -0.25, 1e-40, 0.1 + 1e-12};
    for (double v : values) {
        ASSERT_EQ(controller().setParamNormalized(7, v), kResultOk);
        EXPECT_EQ(bitsOf(static_cast<float>(controller().getParamNormalized(7))),
                  bitsOf(static_cast<float>(v)));
    }
}

// The chunk is the VST 2.4 plug-in's, written and read at the stream's
// position; exactly its 40 bytes are read, whatever follows.
TEST_F(Vst3Controller, StateRoundTripMatchesTheVst2Chunk) {
    // The 1.7 at id 9 is out of range on purpose: it is the one value that a restore changes, to
    // 1.0.
    const float setting[10] = {0.6f, 0.1f, 0.9f, 0.0f, 1.0f, 0.33f, 0.5f, 0.75f, 0.2f, 1.7f};
    ParameterChanges automation;
    for (ParamID id = 0; id < 10; ++id) {
        automation.add(id, 0, setting[id]);
        vst2.effect().setParameter(&vst2.effect(), static_cast<int32>(id), setting[id]);
    }
    // A call with no frames and no buffers applies the points and nothing else, which brings the
    // component to the setting. The sample type is spelled out because null pointers give the
    // compiler nothing to deduce it from.
    ASSERT_EQ(plugin.process<float>(nullptr, nullptr, nullptr, nullptr, 0, &automation), kResultOk);
    // Five bytes are already in the stream and the position is after them, so a correct save ends
    // at 5 + 40 = 45 bytes with the chunk at offset 5.
    MemoryStream saved(std::vector<std::uint8_t>(5, 0xEE));
    saved.position = 5;
    ASSERT_EQ(component().getState(&saved), kResultOk);
    ASSERT_EQ(saved.bytes.size(), 45u);
    void* chunk = nullptr;
    // The call returns the chunk's length and points chunk at memory that belongs to the plug-in,
    // so the test does not free it.
    ASSERT_EQ(vst2.dispatch(vst::effGetChunk, 0, 0, &chunk), 40);
    EXPECT_EQ(std::memcmp(saved.bytes.data() + 5, chunk, 40), 0);

    // Restored from the middle of a longer stream.
    saved.bytes.insert(saved.bytes.end(), {1, 2, 3, 4});
    saved.position = 5;
    Vst3Instance restored(testModule());
    ASSERT_EQ(restored.component().setState(&saved), kResultOk);
    // The stream now holds 49 bytes; stopping at 45 leaves the four that follow the chunk unread
    // for whoever comes next.
    EXPECT_EQ(saved.position, 45u);
    for (ParamID id = 0; id < 10; ++id)
        EXPECT_EQ(restored.componentValues()[id], id == 9 ? 1.0f : setting[id])
            << "id " << id;  // clamped as the VST 2.4 restore does

    // The controller's view follows the component's state.
    saved.position = 5;
    // A fresh instance, so the value read back can only have come from setComponentState.
    Vst3Instance viewed(testModule());
    ASSERT_EQ(viewed.controller().setComponentState(&saved), kResultOk);
    EXPECT_EQ(static_cast<float>(viewed.controller().getParamNormalized(5)), setting[5]);
}

TEST_F(Vst3Controller, ShortFailedAndHostileStreamsChangeNothing) {
    controller().setParamNormalized(4, 0.125);
    const ParameterValues viewBefore = plugin.controllerValues();
    const ParameterValues usedBefore = plugin.componentValues();
    std::vector<std::uint8_t> full(40);
    // 0.9 differs from the 0.125 set above, so a load that got through to the controller's view
    // would show at id 4.
    const ParameterValues other = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    std::memcpy(full.data(), other.data(), 40);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t readLimit;
        bool failReads;
        bool overstateReads;
    };
    // Twenty bytes are five whole floats, so code that applied values while reading would already
    // have changed parameters 0 to 4. The 39-byte chunk lacks only the last byte of the last
    // float. SIZE_MAX means no read limit.
    const Case cases[] = {
        {"empty", {}, SIZE_MAX, false, false},
        {"39 bytes", std::vector<std::uint8_t>(full.begin(), full.end() - 1), SIZE_MAX, false,
         false},
        {"reads stop after 20", full, 20, false, false},
        {"reads fail", full, SIZE_MAX, true, false},
        {"reads claim more than asked", full, SIZE_MAX, false, true},
    };
    for (const Case& c : cases) {
        for (bool asController : {false, true}) {
            // A new stream for each attempt, because reading moves the position and the second
            // role must meet the same bytes from the start.
            MemoryStream stream(c.bytes);
            stream.readLimit = c.readLimit;
            stream.failReads = c.failReads;
            stream.overstateReads = c.overstateReads;
            EXPECT_NE(asController ? controller().setComponentState(&stream)
                                   : component().setState(&stream),
                      kResultOk)
                << c.what;
            EXPECT_EQ(plugin.controllerValues(), viewBefore) << c.what;
            EXPECT_EQ(plugin.componentValues(), usedBefore) << c.what;
        }
    }
    EXPECT_EQ(component().setState(nullptr), kInvalidArgument);
    EXPECT_EQ(component().getState(nullptr), kInvalidArgument);
    MemoryStream unwritable;
    unwritable.failWrites = true;
    EXPECT_NE(component().getState(&unwritable), kResultOk);
    // Reads that hand back the chunk in pieces are put together.
    MemoryStream pieces(full);
    // Reads of at most 7 bytes take six calls for 40 bytes, five of 7 and one of 5, and most of
    // the breaks fall inside a float. A short read is therefore not a failure as long as more
    // bytes follow.
    pieces.largestRead = 7;
    ASSERT_EQ(component().setState(&pieces), kResultOk);
    EXPECT_EQ(plugin.componentValues(), other);
}

}  // namespace
}  // namespace tandrel::vst3host
