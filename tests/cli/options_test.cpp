// Parameter values on the command line, parsed as the renderer parses them:
// the bits a value sets, and the texts refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cli/CliError.h"
#include "cli/Options.h"

namespace tandrel::cli {
namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A value too small for a float becomes the nearest one (a subnormal or zero),
// which is in range; one too large is not a number the parameter can take.
TEST(ParameterValueText, TinyValuesRoundAndHugeOnesAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t bits;  // when accepted
    };
    const Case cases[] = {
        {"1e-40", true, 0x000116c2},    // subnormal
        {"1.4e-45", true, 0x00000001},  // the smallest subnormal
        {"1e-50", true, 0x00000000},    // below it: zero
        {"1.17549435e-38", true, 0x00800000},
        {"0", true, 0x00000000},
        {"1", true, 0x3f800000},
        {"0.5", true, 0x3f000000},
        {"1e40", false, 0},
        {"inf", false, 0},
        {"garbage", false, 0},
        {"1e-40x", false, 0},
    };
    for (const Case& c : cases) {
        const std::string setting = std::string("High=") + c.text;
        if (c.accepted) {
            const Options o = parseOptions({"-p", setting, "in.wav", "out.wav"});
            ASSERT_EQ(o.settings.size(), 1u) << c.text;
            EXPECT_EQ(o.settings[0].index, kHigh) << c.text;
            EXPECT_EQ(bitsOf(o.settings[0].value), c.bits) << c.text;
        } else {
            try {
                parseOptions({"-p", setting, "in.wav", "out.wav"});
                ADD_FAILURE() << c.text << " was accepted";
            } catch (const CliError& e) {
                EXPECT_EQ(e.exitCode(), kExitUsage) << c.text;
                EXPECT_EQ(std::string(e.what()),
                          "-p '" + setting + "': '" + c.text + "' is not a number");
            }
        }
    }
}

}  // namespace
}  // namespace tandrel::cli
