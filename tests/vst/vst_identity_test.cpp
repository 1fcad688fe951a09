// Identity, capabilities and the host requests answered by the effect base,
// all through the entry routine, the record and the dispatcher.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "TestPlugin.h"

namespace tandrel::vsthost {
namespace {

// These cases look at the plug-in from the host's side: what the entry routine returns, what the
// record it hands out contains, and what the dispatcher answers to fixed requests. Most cases
// create a PluginInstance from the shared test library and send opcodes through dispatch, with a
// CanaryText as the buffer where text or silence is checked. Calls the plug-in makes back to the
// host are collected in hostCalls, which outlives a single case, so a case that counts them must
// clear it first. An entry call with a host that is too old, or with no callback, has to give null
// and no record.
TEST(VstEntry, RefusesHostsTooOldForVst2) {
    const EntryProc main = testLibrary().entry("VSTPluginMain");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main(tooOldHostCallback), nullptr);
    EXPECT_EQ(main(nullptr), nullptr);
}

TEST(VstEntry, MainIsTheSameRoutine) {
    // Checked first, because two missing exports would both be null and compare as equal.
    ASSERT_NE(testLibrary().entry("main"), nullptr);
    EXPECT_EQ(testLibrary().entry("main"), testLibrary().entry("VSTPluginMain"));
}

TEST(VstEntry, AsksTheHostVersionOnceAndNothingElse) {
    // Cleared before the instance is created, since creation is the very step whose host calls are
    // counted here.
    hostCalls().clear();
    PluginInstance plugin(testLibrary());
    // ASSERT, because the lines below index the first entry and an empty log has none.
    ASSERT_EQ(hostCalls().size(), 1u);
    EXPECT_EQ(hostCalls()[0].opcode, vst::audioMasterVersion);
    EXPECT_EQ(hostCalls()[0].index, 0);
    EXPECT_EQ(hostCalls()[0].value, 0);
}

TEST(VstIdentity, RecordFields) {
    PluginInstance plugin(testLibrary());
    const AEffect& e = plugin.effect();
    EXPECT_EQ(e.magic, vst::kEffectMagic);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    // The record announces no programs at all, which is why program changes are ignored, although
    // effGetProgramName still answers with a name.
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(e.numParams, 10);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // The whole word is compared, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(e.flags, vst::effFlagsCanReplacing | vst::effFlagsCanDoubleReplacing |
                           vst::effFlagsProgramChunks);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.user, nullptr);
    // Read from the highest byte down: 0x74, 0x64, 0x72, 0x6C. The cast gives both sides of the
    // comparison the same signedness.
    EXPECT_EQ(static_cast<std::uint32_t>(e.uniqueID), 0x7464726Cu);  // 't' 'd' 'r' 'l'
    EXPECT_EQ(e.version, 1);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
    for (char c : e.future) EXPECT_EQ(c, 0);
}

// Four text requests, each with the length limit its buffer is checked against. The return value
// is part of the contract and differs: the effect, vendor and product names answer 1, while the
// program name answers 0 even though it writes its text.
TEST(VstIdentity, TextsStopAtTheirLimits) {
    struct Case {
        VstInt32 opcode;
        std::size_t limit;
        const char* expected;
        VstIntPtr result;
    };
    const Case cases[] = {
        {vst::effGetEffectName, 32, "Tandrel", 1},
        {vst::effGetVendorString, 64, "quillworks", 1},
        {vst::effGetProductString, 64, "quillworks Tandrel", 1},
        {vst::effGetProgramName, 24, "Default", 0},
    };
    PluginInstance plugin(testLibrary());
    for (const Case& c : cases) {
        // A new buffer for each request, so text left by one can't pass for the answer of the
        // next.
        CanaryText buffer;
        EXPECT_EQ(plugin.dispatch(c.opcode, 0, 0, buffer.data()), c.result) << c.expected;
        EXPECT_TRUE(buffer.holds(c.expected, c.limit));
    }
}

TEST(VstIdentity, NumbersAndRequestsLeftToTheBase) {
    PluginInstance plugin(testLibrary());
    EXPECT_EQ(plugin.dispatch(vst::effGetVendorVersion), 1000);
    EXPECT_EQ(plugin.dispatch(vst::effGetPlugCategory), 1);
    EXPECT_EQ(plugin.dispatch(vst::effGetVstVersion), 2400);
    // Index 9 is the last of the ten parameters and 10 the first beyond them, so this pair pins
    // the upper bound.
    EXPECT_EQ(plugin.dispatch(vst::effCanBeAutomated, 9), 1);
    EXPECT_EQ(plugin.dispatch(vst::effCanBeAutomated, 10), 0);

    // With no programs a program change is ignored.
    plugin.dispatch(vst::effSetProgram, 0, 3);
    // One value above and one below the empty range; effGetProgram must still answer 0 after both.
    plugin.dispatch(vst::effSetProgram, 0, -1);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 0);

    // The few fixed answers of the older generation's requests.
    EXPECT_EQ(plugin.dispatch(vst::effIdentify), vst::fourCharCode('N', 'v', 'E', 'f'));
    EXPECT_EQ(plugin.dispatch(vst::effKeysRequired), 1);
    EXPECT_EQ(plugin.dispatch(vst::effGetCurrentMidiProgram), -1);
    // The value argument comes back as the answer, so 96000 in gives 96000 out.
    EXPECT_EQ(plugin.dispatch(vst::effSetTotalSampleToProcess, 0, 96000), 96000);

    // Every other request the plug-in does not handle answers 0 and writes
    // nothing, whatever its buffer.
    const VstInt32 unhandled[] = {vst::effGetVu,
                                  vst::effEditGetRect,
                                  vst::effEditOpen,
                                  vst::effEditClose,
                                  vst::effEditDraw,
                                  vst::effEditMouse,
                                  vst::effEditKey,
                                  vst::effEditIdle,
                                  vst::effEditTop,
                                  vst::effEditSleep,
                                  vst::effProcessEvents,
                                  vst::effString2Parameter,
                                  vst::effGetNumProgramCategories,
                                  vst::effGetProgramNameIndexed,
                                  vst::effCopyProgram,
                                  vst::effConnectInput,
                                  vst::effConnectOutput,
                                  vst::effGetInputProperties,
                                  vst::effGetOutputProperties,
                                  vst::effGetCurrentPosition,
                                  vst::effGetDestinationBuffer,
                                  vst::effOfflineNotify,
                                  vst::effOfflinePrepare,
                                  vst::effOfflineRun,
                                  vst::effProcessVarIo,
                                  vst::effSetSpeakerArrangement,
                                  vst::effSetBypass,
                                  vst::effGetErrorText,
                                  vst::effVendorSpecific,
                                  vst::effGetTailSize,
                                  vst::effIdle,
                                  vst::effGetIcon,
                                  vst::effSetViewPosition,
                                  vst::effGetParameterProperties,
                                  vst::effEditKeyDown,
                                  vst::effEditKeyUp,
                                  vst::effSetEditKnobMode,
                                  vst::effGetMidiProgramName,
                                  vst::effGetMidiProgramCategory,
                                  vst::effHasMidiProgramsChanged,
                                  vst::effGetMidiKeyName,
                                  vst::effBeginSetProgram,
                                  vst::effEndSetProgram,
                                  vst::effGetSpeakerArrangement,
                                  vst::effShellGetNextPlugin,
                                  vst::effStartProcess,
                                  vst::effStopProcess,
                                  vst::effSetPanLaw,
                                  vst::effBeginLoadBank,
                                  vst::effBeginLoadProgram,
                                  vst::effSetProcessPrecision,
                                  vst::effGetNumMidiInputChannels,
                                  vst::effGetNumMidiOutputChannels,
                                  80,
                                  12345,
                                  -1};
    // The list mixes named requests with the bare numbers 80, 12345 and -1, so the default answer
    // is checked for a negative and a very large opcode too. A request that gains a handler has to
    // leave this list, or its new answer fails here.
    for (VstInt32 opcode : unhandled) {
        // Created inside the loop so that a stray write is blamed on the opcode that made it.
        CanaryText buffer;
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, buffer.data()), 0) << "opcode " << opcode;
        EXPECT_TRUE(buffer.untouched()) << "opcode " << opcode;
    }
}

// The query must match a whole capability string exactly. A change of case, a space before or
// after, or a mere prefix such as "plugAs" gives -1, as does an unknown word. The answer for a
// refusal is -1 and not 0, so a host can tell a plain no from a request that nobody handled.
TEST(VstIdentity, CanDoAnswersExactlyItsThreeCapabilities) {
    struct Case {
        const char* query;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {"plugAsChannelInsert", 1},
        {"plugAsSend", 1},
        {"x2in2out", 1},
        {"2in2out", -1},
        {"receiveVstMidiEvent", -1},
        {"", -1},
        {"PlugAsSend", -1},
        {"plugassend", -1},
        {"plugAsSend ", -1},
        {" plugAsSend", -1},
        {"X2in2out", -1},
        {"x2in2out ", -1},
        {"plugAsChannelinsert", -1},
        {"plugAsChannelInsert ", -1},
        {"plugAs", -1},
        {"sendVstMidiEvent", -1},
        {"bypass", -1},
    };
    PluginInstance plugin(testLibrary());
    for (const Case& c : cases) {
        // The dispatcher takes a pointer to non-const data, so the literal is copied into a string
        // whose data() is writable.
        std::string query = c.query;
        EXPECT_EQ(plugin.dispatch(vst::effCanDo, 0, 0, query.data()), c.answer)
            << "'" << c.query << "'";
    }
    // A null query counts as an unknown capability and must not be read as a string.
    EXPECT_EQ(plugin.dispatch(vst::effCanDo, 0, 0, nullptr), -1);
}

// With a null pointer the three name requests answer 0 instead of the 1 they give when they have a
// buffer to fill. The remaining text requests answer 0 as well, and effSetProgramName is among
// them.
TEST(VstIdentity, NullTextPointersWriteNothing) {
    PluginInstance plugin(testLibrary());
    EXPECT_EQ(plugin.dispatch(vst::effGetEffectName, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(vst::effGetVendorString, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(vst::effGetProductString, 0, 0, nullptr), 0);
    const VstInt32 textRequests[] = {vst::effGetProgramName, vst::effSetProgramName,
                                     vst::effGetParamName, vst::effGetParamLabel,
                                     vst::effGetParamDisplay};
    for (VstInt32 opcode : textRequests) EXPECT_EQ(plugin.dispatch(opcode, 0, 0, nullptr), 0);
    // The null effSetProgramName above must not have cleared or changed the stored name, so the
    // default is read back through a real buffer.
    CanaryText name;
    plugin.dispatch(vst::effGetProgramName, 0, 0, name.data());
    EXPECT_TRUE(name.holds("Default", 24));
}

TEST(VstLifecycle, SuspendResumeAndRateChangesAskTheHostNothing) {
    PluginInstance plugin(testLibrary());
    // Cleared after the instance exists, because creating it asks for the host version and that
    // call would otherwise be counted.
    hostCalls().clear();
    plugin.dispatch(vst::effOpen);
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(vst::effSetBlockSize, 0, 256);
    // Twice in a row, as some hosts do.
    plugin.dispatch(vst::effMainsChanged, 0, 1);
    plugin.dispatch(vst::effMainsChanged, 0, 1);
    // A single suspend follows the two resumes, so the calls need not come in pairs.
    plugin.dispatch(vst::effMainsChanged, 0, 0);
    // No MIDI is requested: the plug-in does not receive MIDI events.
    EXPECT_TRUE(hostCalls().empty());
}

// The entry routine is called directly instead of through PluginInstance, because the case sends
// effClose itself and needs two objects whose ends it controls. The first object must not be used
// again once it has been closed.
TEST(VstLifecycle, CloseAnswersOneAndInstancesAreIndependent) {
    const EntryProc main = testLibrary().entry("VSTPluginMain");
    AEffect* first = main(hostCallback);
    AEffect* second = main(hostCallback);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->object, second->object);
    // Index 3 starts at 0.5 in both objects. Writing 0.125 to one and still reading 0.5 from the
    // other shows that they share no parameter storage.
    first->setParameter(first, 3, 0.125f);
    EXPECT_EQ(second->getParameter(second, 3), 0.5f);
    EXPECT_EQ(first->dispatcher(first, vst::effClose, 0, 0, nullptr, 0.0f), 1);
    // Read again after the close, so that ending one object is shown to leave the other's values
    // intact.
    EXPECT_EQ(second->getParameter(second, 3), 0.5f);
    EXPECT_EQ(second->dispatcher(second, vst::effClose, 0, 0, nullptr, 0.0f), 1);
}

}  // namespace
}  // namespace tandrel::vsthost
