// Presets between the renderer and hosts: the .fxp program file and the bare
// 40-byte chunk, written, read back and applied.

#include <gtest/gtest.h>

#include "RendererHarness.h"
#include "cli/CliError.h"
#include "cli/Preset.h"
#include "params/StateChunk.h"

namespace tandrel::cli::test {
namespace {

// Includes both ends of the range, 0 and 1, and fractions such as 0.123456 that a detour through
// short decimal text could change.
Preset somePreset() {
    Preset p;
    p.values = {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 1.0f, 0.7f, 0.123456f, 0.05f, 0.999f};
    p.programName = "Bus glue";
    return p;
}

// Checks each field at its byte offset. The parts add up to the 100 bytes: 28 of header, 28 of
// name, 4 of chunk size and 40 of chunk.
TEST(PresetFile, FxpLayoutIsTheHostsChunkProgram) {
    const Preset p = somePreset();
    const std::string fxp = encodeFxp(p);
    ASSERT_EQ(fxp.size(), 100u);
    // Reads a big-endian 32-bit number. Each char goes through uint8_t first, because a negative
    // char widened directly would set all the higher bits.
    auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(fxp[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(fxp[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(fxp[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(fxp[at + 3]));
    };
    EXPECT_EQ(fxp.substr(0, 4), "CcnK");
    // The 100 bytes less the 4 of the magic and the 4 of this size field.
    EXPECT_EQ(be32(4), 92u);  // bytes after the size field
    EXPECT_EQ(fxp.substr(8, 4), "FPCh");
    EXPECT_EQ(be32(12), 1u);  // format version
    EXPECT_EQ(fxp.substr(16, 4), "tdrl");
    EXPECT_EQ(be32(20), 1000u);  // plug-in version
    EXPECT_EQ(be32(24), 10u);    // parameters
    // The name field is 28 bytes, so the 8 characters must be followed by 20 zero bytes, not by
    // leftovers.
    EXPECT_EQ(fxp.substr(28, 28), std::string("Bus glue") + std::string(20, '\0'));
    EXPECT_EQ(be32(56), 40u);
    const StateChunk chunk = encodeStateChunk(p.values);
    EXPECT_EQ(fxp.substr(60),
              std::string(chunk.begin(), chunk.end()));  // the chunk as getChunk gives it
}

TEST(PresetFile, BothFormsRoundTripThroughFiles) {
    ScratchDir dir;
    const Preset p = somePreset();
    // The extension chooses the form, in any case of letters; a name with another extension or
    // none gets the bare chunk.
    const std::pair<const char*, bool> files[] = {
        {"a.fxp", true}, {"b.FXP", true}, {"c.chunk", false}, {"d", false}};
    for (const auto& [name, fxp] : files) {
        savePreset(dir / name, p);
        const Preset back = loadPreset(dir / name);
        // Compares the bytes of the floats, which is stricter than ==: 0 and -0 would differ here.
        EXPECT_EQ(std::memcmp(back.values.data(), p.values.data(), sizeof p.values), 0) << name;
        EXPECT_EQ(std::filesystem::file_size(dir / name), fxp ? 100u : 40u) << name;
        // The bare chunk is 40 bytes of values with no room for a name, so loading one gives the
        // default name.
        EXPECT_EQ(back.programName, fxp ? "Bus glue" : kDefaultProgramName) << name;
    }
}

// The name goes through encoding and decoding, so this fixes the result of the pair, not which of
// the two cuts it. The 24 characters include the spaces and end with the first letter of "twenty".
TEST(PresetFile, ProgramNameCutTo24Characters) {
    Preset p;
    p.programName = "A name far longer than twenty-four characters";
    EXPECT_EQ(decodePreset(encodeFxp(p), "x").programName, "A name far longer than t");
}

// As a host's chunk restore: out-of-range values clamp, NaN passes.
TEST(PresetFile, LoadedValuesAreClampedLikeARestore) {
    ParameterValues raw = defaultParameterValues();
    raw[kHigh] = -0.25f;
    raw[kFader] = 1.75f;
    raw[kBass] = NAN;
    const StateChunk chunk = encodeStateChunk(raw);
    const Preset p = decodePreset(std::string(chunk.begin(), chunk.end()), "x");
    EXPECT_EQ(p.values[kHigh], 0.0f);
    EXPECT_EQ(p.values[kFader], 1.0f);
    EXPECT_TRUE(std::isnan(p.values[kBass]));
    // A control left at its default comes through unchanged beside the clamped ones.
    EXPECT_EQ(p.values[kThresh], 1.0f);
}

// Each damaged form must be refused with its own exact message, since the text tells the user what
// is wrong with the file.
TEST(PresetFile, DamagedFilesAreRefused) {
    const std::string fxp = encodeFxp(somePreset());
    struct Case {
        std::string bytes;
        std::string message;
    };
    std::string bank = fxp;
    // Bytes 8 to 11 hold the kind, so this turns an otherwise intact program file into one that
    // claims another kind.
    bank.replace(8, 4, "FBCh");
    // The two cuts fall in different parts: 70 bytes hold the full 60 before the chunk but 10 of
    // its 40, while 30 bytes end inside the name field. The 41 zero bytes have no magic and are
    // one byte too long for a bare chunk.
    const Case cases[] = {
        {fxp.substr(0, 70), "cannot read preset p: truncated preset chunk"},
        {fxp.substr(0, 30), "cannot read preset p: truncated preset file"},
        {bank, "cannot read preset p: not a chunk program preset (kind 'FBCh', expected 'FPCh')"},
        {std::string(41, '\0'),
         "cannot read preset p: not a preset (neither an .fxp file nor a 40-byte chunk)"},
    };
    for (const Case& c : cases) {
        try {
            // The second argument is the name the error message quotes; no file is opened here.
            decodePreset(c.bytes, "p");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const CliError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The renderer writes what it was given, and a preset it wrote loads as the
// same ten values; -p applies on top of a loaded preset.
TEST(PresetFile, RendererSavesAndLoads) {
    ScratchDir dir;
    // No INPUT or OUTPUT is given: saving a preset is a complete job by itself and exits with 0.
    const RunResult save =
        runRenderer({"-p", "High=0.7", "-p", "thresh=0.25", "--save-preset", dir / "s.fxp"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ParameterValues expected = defaultParameterValues();
    expected[kHigh] = 0.7f;
    expected[kThresh] = 0.25f;
    EXPECT_EQ(loadPreset(dir / "s.fxp").values, expected);

    // The saved file must hold High and Thresh from the preset together with the new Fader. Its
    // .bin name makes it a bare chunk, so the two forms are chained in this test.
    const RunResult again =
        runRenderer({"--preset", dir / "s.fxp", "-p", "Fader=0.1", "--save-preset", dir / "t.bin"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    expected[kFader] = 0.1f;
    EXPECT_EQ(loadPreset(dir / "t.bin").values, expected);

    // Rendering with the preset equals rendering with the same -p values.
    writeAudio(dir / "in.wav", testSignal(4000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(runRenderer({"--preset", dir / "t.bin", dir / "in.wav", dir / "a.wav"}).exitCode, 0);
    ASSERT_EQ(runRenderer({"-p", "High=0.7", "-p", "Thresh=0.25", "-p", "Fader=0.1", dir / "in.wav",
                           dir / "b.wav"})
                  .exitCode,
              0);
    // Compares whole files, headers included. Both runs use the default seed and block size, so
    // the values are the one thing that could differ.
    EXPECT_EQ(slurp(dir / "a.wav"), slurp(dir / "b.wav"));
}

// A NaN restored from a preset renders, plots and saves as the default the
// kernel puts in its place.
TEST(PresetFile, NotANumberActsAsTheDefault) {
    ScratchDir dir;
    ParameterValues raw = defaultParameterValues();
    raw[kBass] = NAN;
    raw[kHigh] = 0.8f;
    const StateChunk chunk = encodeStateChunk(raw);
    // The stream is a temporary, closed at the end of the statement, so the 40 bytes are on disk
    // before the renderer loads them.
    std::ofstream(dir / "nan.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(chunk.data()), 40);
    writeAudio(dir / "in.wav", testSignal(3000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const RunResult run =
        runRenderer({"-q", "--preset", dir / "nan.bin", "--plot", dir / "eq.svg", "--save-preset",
                     dir / "out.bin", dir / "in.wav", dir / "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ParameterValues effective = defaultParameterValues();
    effective[kHigh] = 0.8f;
    // NaN is unequal to everything, itself included, so equality here also proves that no NaN was
    // saved.
    EXPECT_EQ(loadPreset(dir / "out.bin").values, effective);
    EXPECT_EQ(slurp(dir / "eq.svg").find("nan"), std::string::npos);
    const auto in = readAudio<float>(dir / "in.wav").samples;
    // The reference gets the raw values with the NaN still in them, so the kernel's own
    // replacement is what the renderer has to match. 512 and 1 are the block size and seed the
    // renderer uses when none is given.
    EXPECT_EQ(firstBitDifference(readAudio<float>(dir / "out.wav").samples,
                                 kernelReference(in, 2, 44100, raw, 512, 1)),
              -1);
}

}  // namespace
}  // namespace tandrel::cli::test
