// The effect record as hosts read it: every field's offset and the size, for
// the pointer width of this build (64-bit on Linux and in Tandrel64, 32-bit
// in Tandrel32), and the opcode and flag numbers both sides agree on.

#include <gtest/gtest.h>

#include <cstddef>

#include "vst/sdk/AEffect.h"

namespace {

using vst::AEffect;

// One row of the table: the offset the compiler chose, beside the expected one for each pointer
// width.
struct FieldOffset {
    const char* field;
    std::size_t actual;
    std::size_t on64Bit;
    std::size_t on32Bit;
};

// FIELD(flags, 56, 36) becomes {"flags", offsetof(AEffect, flags), 56, 36}, so the name in a
// failure message cannot drift from the field measured.
#define FIELD(name, o64, o32) \
    FieldOffset { #name, offsetof(AEffect, name), o64, o32 }

// Host and plug-in are compiled separately and share this record by raw offset, so a field that
// moves makes the other side read the wrong bytes. Padding counts too: in 64-bit builds the 4-byte
// flags at 56 is followed by resvd1 at 64, while in 32-bit builds it goes from 36 straight to 40.
TEST(AEffectLayout, FieldOffsetsAndSizeMatchTheBinaryInterface) {
    const FieldOffset fields[] = {
        FIELD(magic, 0, 0),
        FIELD(dispatcher, 8, 4),
        FIELD(process, 16, 8),
        FIELD(setParameter, 24, 12),
        FIELD(getParameter, 32, 16),
        FIELD(numPrograms, 40, 20),
        FIELD(numParams, 44, 24),
        FIELD(numInputs, 48, 28),
        FIELD(numOutputs, 52, 32),
        FIELD(flags, 56, 36),
        FIELD(resvd1, 64, 40),
        FIELD(resvd2, 72, 44),
        FIELD(initialDelay, 80, 48),
        FIELD(realQualities, 84, 52),
        FIELD(offQualities, 88, 56),
        FIELD(ioRatio, 92, 60),
        FIELD(object, 96, 64),
        FIELD(user, 104, 68),
        FIELD(uniqueID, 112, 72),
        FIELD(version, 116, 76),
        FIELD(processReplacing, 120, 80),
        FIELD(processDoubleReplacing, 128, 84),
        FIELD(future, 136, 88),
    };
    const bool wide = sizeof(void*) == 8;
    // Stops on any other pointer width, for which the table has no column.
    ASSERT_TRUE(wide || sizeof(void*) == 4);
    for (const FieldOffset& f : fields)
        EXPECT_EQ(f.actual, wide ? f.on64Bit : f.on32Bit) << f.field;
    // The size pins the tail that no later field checks: future runs for 56 bytes in both builds,
    // from 136 to 192 and from 88 to 144.
    EXPECT_EQ(sizeof(AEffect), wide ? 192u : 144u);
    EXPECT_EQ(sizeof(vst::VstIntPtr), sizeof(void*));
    EXPECT_EQ(sizeof(vst::VstInt32), 4u);
}

#undef FIELD

// These values cross the binary interface as bare integers, so renumbering one would still compile
// on both sides and yet change its meaning.
TEST(AEffectLayout, MagicFlagsAndOpcodeNumbers) {
    EXPECT_EQ(vst::kEffectMagic, 0x56737450);  // 'VstP'
    EXPECT_EQ(vst::effFlagsHasEditor, 1);
    EXPECT_EQ(vst::effFlagsCanReplacing, 0x10);
    EXPECT_EQ(vst::effFlagsProgramChunks, 0x20);
    EXPECT_EQ(vst::effFlagsIsSynth, 0x100);
    EXPECT_EQ(vst::effFlagsCanDoubleReplacing, 0x1000);

    // The eff and audioMaster numbers are separate ranges, one for calls into the plug-in and one
    // for calls to the host, so 0, 1, 2, 6 and 7 rightly appear twice.
    const std::pair<vst::VstInt32, int> opcodes[] = {
        {vst::effOpen, 0},
        {vst::effClose, 1},
        {vst::effSetProgram, 2},
        {vst::effGetProgram, 3},
        {vst::effSetProgramName, 4},
        {vst::effGetProgramName, 5},
        {vst::effGetParamLabel, 6},
        {vst::effGetParamDisplay, 7},
        {vst::effGetParamName, 8},
        {vst::effSetSampleRate, 10},
        {vst::effSetBlockSize, 11},
        {vst::effMainsChanged, 12},
        {vst::effEditGetRect, 13},
        {vst::effEditIdle, 19},
        {vst::effGetChunk, 23},
        {vst::effSetChunk, 24},
        {vst::effProcessEvents, 25},
        {vst::effCanBeAutomated, 26},
        {vst::effGetPlugCategory, 35},
        {vst::effGetEffectName, 45},
        {vst::effGetVendorString, 47},
        {vst::effGetProductString, 48},
        {vst::effGetVendorVersion, 49},
        {vst::effCanDo, 51},
        {vst::effGetTailSize, 52},
        {vst::effGetVstVersion, 58},
        {vst::effStartProcess, 71},
        {vst::effStopProcess, 72},
        {vst::effSetProcessPrecision, 77},
        {vst::audioMasterAutomate, 0},
        {vst::audioMasterVersion, 1},
        {vst::audioMasterCurrentId, 2},
        {vst::audioMasterWantMidi, 6},
        {vst::audioMasterGetTime, 7},
        {vst::audioMasterCanDo, 37},
    };
    for (const auto& [actual, expected] : opcodes) EXPECT_EQ(actual, expected);
}

}  // namespace
