// Parameter names, labels, display texts and single-value access, through
// the record's parameter entries and the dispatcher.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "KernelHarness.h"
#include "TestPlugin.h"

namespace tandrel::vsthost {
namespace {

using test::bitsOf;

// Parameter values are written and read through the record's function pointers, while names,
// labels and display texts come from the dispatcher, so both routes are checked against the same
// stored values. Each case gets a new plug-in from the fixture and therefore starts from the
// defaults. Values are mostly compared by their bits, because the rule is that a float comes back
// exactly as it was given.
class VstParameters : public ::testing::Test {
protected:
    PluginInstance plugin{testLibrary()};
    void set(VstInt32 index, float value) {
        plugin.effect().setParameter(&plugin.effect(), index, value);
    }
    float get(VstInt32 index) { return plugin.effect().getParameter(&plugin.effect(), index); }
};

TEST_F(VstParameters, NamesLabelsAndDefaults) {
    struct Row {
        const char* name;
        const char* label;
        float value;
        const char* display;
    };
    // The rows stand in index order, so reordering them or the parameters breaks the match. Only
    // the first parameter of each group carries a label: indices 0, 4 and 8.
    const Row rows[] = {
        {"High", "eq", 0.5f, "0.500000"},    {"HMid", "", 0.5f, "0.500000"},
        {"LMid", "", 0.5f, "0.500000"},      {"Bass", "", 0.5f, "0.500000"},
        {"HighF", "freq", 0.5f, "0.500000"}, {"HMidF", "", 0.5f, "0.500000"},
        {"LMidF", "", 0.5f, "0.500000"},     {"BassF", "", 0.5f, "0.500000"},
        {"Thresh", "dyn", 1.0f, "1.000000"}, {"Fader", "", 0.5f, "0.500000"},
    };
    for (VstInt32 i = 0; i < 10; ++i) {
        const Row& row = rows[i];
        CanaryText name, label, display;
        plugin.dispatch(vst::effGetParamName, i, 0, name.data());
        plugin.dispatch(vst::effGetParamLabel, i, 0, label.data());
        plugin.dispatch(vst::effGetParamDisplay, i, 0, display.data());
        EXPECT_TRUE(name.holds(row.name, 8)) << "index " << i;
        EXPECT_TRUE(label.holds(row.label, 8)) << "index " << i;
        EXPECT_TRUE(display.holds(row.display, 8)) << "index " << i;
        EXPECT_EQ(bitsOf(get(i)), bitsOf(row.value)) << "index " << i;
    }
}

// The text has at most eight characters and is cut, not rounded: 0.7f is stored just below 0.7 and
// shows 0.699999. A minus sign takes one of the eight places, so -0.5 loses a decimal. 10000000
// would need all eight for digits and leave none for the point, so it becomes "Huge"; for negative
// values that happens one digit earlier, at -1000000. Negative zero shows no sign, but -1e-7 does.
TEST_F(VstParameters, DisplayTexts) {
    struct Case {
        float value;
        const char* display;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, "0.500000"},       {1.0f, "1.000000"},
        {0.0f, "0.000000"},       {0.25f, "0.250000"},
        {0.7f, "0.699999"},       {0.999999f, "0.999998"},
        {1e-7f, "0.000000"},      {1.5f, "1.500000"},
        {-0.0f, "0.000000"},      {-0.5f, "-0.50000"},
        {-1.5f, "-1.50000"},      {-1e-7f, "-0.00000"},
        {12.345f, "12.34500"},    {123.456f, "123.4560"},
        {9999999.0f, "9999999."}, {1234567.5f, "1234567."},
        {10000000.0f, "Huge"},    {inf, "Huge"},
        {-999999.0f, "-999999."}, {-1000000.0f, "-Huge"},
        {-inf, "-Huge"},          {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        set(3, c.value);
        CanaryText display;
        plugin.dispatch(vst::effGetParamDisplay, 3, 0, display.data());
        EXPECT_TRUE(display.holds(c.display, 8)) << "value " << c.value;
    }
}

TEST_F(VstParameters, ValuesAreStoredUnclamped) {
    // 1e-40f is a subnormal float, so flushing it to zero on the way in or out would show up here.
    const float values[] = {1.5f, -0.25f, 0.1f, 1e-40f, 1e30f};
    for (float v : values) {
        set(3, v);
        EXPECT_EQ(bitsOf(get(3)), bitsOf(v));
    }
    set(9, std::numeric_limits<float>::quiet_NaN());
    // A NaN is unequal even to itself, so it is tested by kind; its exact bits are not checked.
    EXPECT_TRUE(std::isnan(get(9)));
}

TEST_F(VstParameters, IndicesOutsideTheTenAreIgnored) {
    const VstInt32 outside[] = {-1, 10, 11, std::numeric_limits<VstInt32>::max(),
                                std::numeric_limits<VstInt32>::min()};
    for (VstInt32 index : outside) {
        set(index, 0.75f);
        // Reading an index outside the range gives positive zero, even right after a write to that
        // same index.
        EXPECT_EQ(bitsOf(get(index)), bitsOf(0.0f)) << "index " << index;
        for (VstInt32 opcode :
             {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay}) {
            CanaryText buffer;
            plugin.dispatch(opcode, index, 0, buffer.data());
            EXPECT_TRUE(buffer.untouched()) << "opcode " << opcode << " index " << index;
        }
    }
    // None of the 0.75 writes may have landed in a real parameter: all ten still hold their
    // defaults, 1.0 at index 8 and 0.5 elsewhere.
    for (VstInt32 i = 0; i < 10; ++i) EXPECT_EQ(get(i), i == 8 ? 1.0f : 0.5f) << "index " << i;
}

}  // namespace
}  // namespace tandrel::vsthost
