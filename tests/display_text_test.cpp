/*
 * Checks the short text shown for a parameter value and the parser that reads such text back.
 * displayOf wraps the writer, and the round trip sends each text through valueFromDisplayText and
 * displays the result again. Because the writer truncates, the parser has to choose a float at or
 * above the decimal, or the last digit could drop by one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "params/DisplayText.h"

namespace tandrel {
namespace {

std::string displayOf(float value) {
    // One char more than the length passed on, so that a full-length text still has room for its
    // terminating zero.
    char text[kDisplayTextLength + 1];
    writeDisplayText(value, text, kDisplayTextLength);
    return text;
}

TEST(DisplayText, ShowsTheValueTruncatedInEightCharacters) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},       {0.5f, "0.500000"},
        {1.0f, "1.000000"},       {0.3f, "0.300000"},
        {1e-7f, "0.000000"},      {-0.25f, "-0.25000"},
        {1234567.0f, "1234567."}, {12345678.0f, "Huge"},
        {-1234567.0f, "-Huge"},   {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayOf(c.value), c.text) << c.value;
}

// A host that lets the user type what it shows must not move the parameter:
// every text from 0.000000 to 1.000000 reads back to a value showing it.
TEST(DisplayText, EveryDisplayedTextReadsBackToItself) {
    int failures = 0;
    for (int k = 0; k <= 1000000; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%06d", k / 1000000, k % 1000000);
        const std::optional<float> value = valueFromDisplayText(text);
        ASSERT_TRUE(value.has_value()) << text;
        if (displayOf(*value) != text && ++failures <= 5)
            ADD_FAILURE() << text << " shows as " << displayOf(*value);
    }
    EXPECT_EQ(failures, 0);
}

TEST(DisplayText, ReadsTheSmallestFloatNotBelowTheDecimal) {
    // 0.000001 lies between two floats: the upper one, whose display is the text.
    const float justAbove = *valueFromDisplayText("0.000001");
    // The float nearest to 0.000001 is slightly below it and would show as 0.000000. A float times
    // 1e6 is exact in double, so these two checks pin the result without rounding of their own.
    EXPECT_GE(static_cast<double>(justAbove) * 1e6, 1.0);
    EXPECT_LT(static_cast<double>(std::nextafter(justAbove, 0.0f)) * 1e6, 1.0);

    const struct {
        const char* text;
        float value;
    } exact[] = {{"0.5", 0.5f},   {"  0.25  ", 0.25f}, {"+1", 1.0f},
                 {"-0.5", -0.5f}, {".75", 0.75f},      {"0.500000000000000000001", 0.5f}};
    for (const auto& c : exact) EXPECT_EQ(valueFromDisplayText(c.text), c.value) << c.text;
}

TEST(DisplayText, RefusesWhatIsNotADecimal) {
    // NaN and Huge are texts the display itself produces, and they give no value either.
    for (const char* text :
         {"", " ", "abc", "0.5x", "1e3", "--1", "0..1", "NaN", "Huge", ".", "12345678901234567"})
        EXPECT_FALSE(valueFromDisplayText(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(valueFromDisplayText(nullptr).has_value());
}

}  // namespace
}  // namespace tandrel
