// The saved chunk and the program name, through effGetChunk, effSetChunk and
// the program-name requests.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "KernelHarness.h"
#include "TestPlugin.h"

namespace tandrel::vsthost {
namespace {

using test::bitsOf;

// State is saved and restored through the dispatcher the way a host does it, and the result is
// compared by its bytes or bits. The fixture's getChunk and setChunk wrap the two requests, and
// parameterBits takes a snapshot of all ten values that can be compared before and after. A chunk
// is 40 bytes, ten floats in index order, and the plug-in keeps ownership of the memory it hands
// out. Program and bank requests are expected to behave alike, and the program name is stored
// apart from the chunk.
class VstState : public ::testing::Test {
protected:
    PluginInstance plugin{testLibrary()};

    std::vector<std::uint8_t> getChunk(bool isPreset) {
        void* data = nullptr;
        const VstIntPtr size = plugin.dispatch(vst::effGetChunk, isPreset ? 1 : 0, 0, &data);
        if (size <= 0 || data == nullptr) return {};
        // The bytes belong to the plug-in and may change with the next request, so they are copied
        // at once.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return {bytes, bytes + size};
    }
    VstIntPtr setChunk(const void* data, VstIntPtr size, bool isPreset = false) {
        // The dispatcher has one non-const pointer for reading and writing requests alike, hence
        // the cast.
        return plugin.dispatch(vst::effSetChunk, isPreset ? 1 : 0, size, const_cast<void*>(data));
    }
    // Bits and not floats, so that a NaN equals itself and -0.0 differs from 0.0 when two
    // snapshots are compared.
    std::array<std::uint32_t, 10> parameterBits() {
        std::array<std::uint32_t, 10> bits;
        for (VstInt32 i = 0; i < 10; ++i)
            bits[static_cast<std::size_t>(i)] =
                bitsOf(plugin.effect().getParameter(&plugin.effect(), i));
        return bits;
    }
};

TEST_F(VstState, ChunkOfAFreshObject) {
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 10; ++i) {
        // Bytes are stored lowest first: 0.5f is 0x3F000000 and gives 00 00 00 3F, 1.0f is
        // 0x3F800000 and gives 00 00 80 3F. Only the third byte differs.
        const std::uint8_t third = i == 8 ? 0x80 : 0x00;  // 1.0 for Thresh, else 0.5
        expected.insert(expected.end(), {0x00, 0x00, third, 0x3F});
    }
    EXPECT_EQ(getChunk(false), expected);
    EXPECT_EQ(getChunk(true), expected);
}

TEST_F(VstState, ChunkStaysOwnedAndValidUntilTheNextRequest) {
    void* first = nullptr;
    ASSERT_EQ(plugin.dispatch(vst::effGetChunk, 0, 0, &first), 40);
    plugin.effect().setParameter(&plugin.effect(), 0, 0.125f);
    float high;
    std::memcpy(&high, first, 4);
    EXPECT_EQ(high, 0.5f);  // the bytes handed out stay as they were
    void* second = nullptr;
    // This request may reuse the memory behind the first pointer, so that pointer is not read
    // again from here on.
    ASSERT_EQ(plugin.dispatch(vst::effGetChunk, 1, 0, &second), 40);
    std::memcpy(&high, second, 4);
    EXPECT_EQ(high, 0.125f);
    // With nowhere to store the address, the request answers 0 instead of the size.
    EXPECT_EQ(plugin.dispatch(vst::effGetChunk, 0, 0, nullptr), 0);
}

TEST_F(VstState, EachThreadKeepsTheChunkItWasHanded) {
    // A host saving from a second thread while the first copies its chunk:
    // neither request may overwrite the bytes handed to the other.
    plugin.effect().setParameter(&plugin.effect(), 0, 0.25f);
    void* fromOtherThread = nullptr;
    // The join fixes the order: the request is over before the value changes. It also means the
    // thread has ended by the time its bytes are read, so they must outlive the thread that asked
    // for them.
    std::thread([&] { plugin.dispatch(vst::effGetChunk, 0, 0, &fromOtherThread); }).join();
    plugin.effect().setParameter(&plugin.effect(), 0, 0.75f);
    void* fromThisThread = nullptr;
    ASSERT_EQ(plugin.dispatch(vst::effGetChunk, 0, 0, &fromThisThread), 40);
    ASSERT_NE(fromOtherThread, nullptr);
    float high;
    std::memcpy(&high, fromOtherThread, 4);
    EXPECT_EQ(high, 0.25f);
    std::memcpy(&high, fromThisThread, 4);
    EXPECT_EQ(high, 0.75f);
}

TEST_F(VstState, RestoreClampsIntoTheNominalRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float chunk[10] = {-0.25f, 0.1f, 0.2f, 0.3f, 0.0f, 1.0f, nan, -0.0f, 1e-40f, 1.75f};
    // Only values outside 0 to 1 are changed: -0.25 becomes 0 and 1.75 becomes 1. NaN, -0.0 and
    // the subnormal 1e-40f pass through bit for bit, so a clamp that replaces NaN or drops the
    // sign of zero would fail.
    const float expected[10] = {0.0f, 0.1f, 0.2f, 0.3f, 0.0f, 1.0f, nan, -0.0f, 1e-40f, 1.0f};
    for (bool isPreset : {false, true}) {
        EXPECT_EQ(setChunk(chunk, 40, isPreset), 0);
        const auto bits = parameterBits();
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(bits[i], bitsOf(expected[i])) << i;
    }
    // Restoring a chunk, even as a preset, leaves the program name alone.
    CanaryText name;
    plugin.dispatch(vst::effGetProgramName, 0, 0, name.data());
    EXPECT_TRUE(name.holds("Default", 24));
}

TEST_F(VstState, RoundTripIsBitExact) {
    const float values[10] = {0.1f, 0.7f,        0.999999f, 1e-7f, 0.0f,
                              1.0f, 0.33333334f, 0.5f,      0.25f, 0.8f};
    for (VstInt32 i = 0; i < 10; ++i) plugin.effect().setParameter(&plugin.effect(), i, values[i]);
    const auto before = parameterBits();
    const std::vector<std::uint8_t> saved = getChunk(false);
    ASSERT_EQ(saved.size(), 40u);
    // A second instance still at its defaults, so the values can have come only from the chunk.
    PluginInstance other(testLibrary());
    EXPECT_EQ(other.dispatch(vst::effSetChunk, 0, 40, const_cast<std::uint8_t*>(saved.data())), 0);
    for (VstInt32 i = 0; i < 10; ++i)
        EXPECT_EQ(bitsOf(other.effect().getParameter(&other.effect(), i)),
                  before[static_cast<std::size_t>(i)]);
}

// A size below 40 is refused as a whole, even at 39 bytes, where nine values would be complete.
// Zero, a negative size and a null pointer are ignored in the same way, and the answer is 0 for
// refused and accepted chunks alike, so only the parameters show the difference.
TEST_F(VstState, ShortOrNullChunkChangesNothing) {
    const auto before = parameterBits();
    const float chunk[12] = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f,
                             0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    EXPECT_EQ(setChunk(chunk, 39), 0);
    EXPECT_EQ(setChunk(chunk, 0), 0);
    EXPECT_EQ(setChunk(chunk, -40), 0);
    EXPECT_EQ(setChunk(nullptr, 40), 0);
    EXPECT_EQ(parameterBits(), before);
    // A longer chunk: its first 40 bytes are the ten values.
    EXPECT_EQ(setChunk(chunk, 48), 0);
    for (std::uint32_t bits : parameterBits()) EXPECT_EQ(bits, bitsOf(0.9f));
}

TEST_F(VstState, ProgramNameKeepsTwentyFourCharacters) {
    struct Case {
        std::string given;
        std::string kept;
    };
    // The second name has 30 characters and is cut after the 24th, the x. The third has exactly 24
    // and stays whole. The empty name replaces the one before it and doesn't bring the default
    // back, which shows because all cases run on the same object.
    const Case cases[] = {
        {"Mix bus", "Mix bus"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
        {"exactly twenty-four char", "exactly twenty-four char"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string given = c.given;
        plugin.dispatch(vst::effSetProgramName, 0, 0, given.data());
        CanaryText name;
        plugin.dispatch(vst::effGetProgramName, 0, 0, name.data());
        EXPECT_TRUE(name.holds(c.kept, 24)) << "'" << c.given << "'";
    }
}

}  // namespace
}  // namespace tandrel::vsthost
