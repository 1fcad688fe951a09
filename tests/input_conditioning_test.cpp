/*
 * Holds the two input steps to exact expected values: guard, which swaps tiny or non-finite
 * samples for a value scaled from the noise state, and shape, an odd curve that saturates at 1.
 * One table drives guard's scalar form and then both paired forms, so the three cannot drift
 * apart; shape gets fixed points, then a sweep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/stages/InputConditioning.h"

namespace tandrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Above 2^31, so reading the state as signed would turn the replacement negative and fail.
constexpr std::uint32_t kState = 4000000000u;

TEST(InputConditioning, GuardReplacesOnlyBelowThreshold) {
    // About 4.72e-8, positive whatever the sign of the input it replaces.
    const double replaced = kState * 1.18e-17;
    const struct {
        double in, out;
    } cases[] = {
        {0.0, replaced},
        {-0.0, replaced},
        {1.4e-45, replaced},  // float denormal, widened
        {-1e-30, replaced},
        {std::nextafter(1.18e-23, 0.0), replaced},
        {1.18e-23, 1.18e-23},
        {-1.18e-23, -1.18e-23},
        {1e-20, 1e-20},
        {-0.5, -0.5},
        // Non-finite input counts as silence.
        {std::numeric_limits<double>::quiet_NaN(), replaced},
        {kInf, replaced},
        {-kInf, replaced},
    };
    for (const auto& c : cases) EXPECT_EQ(InputConditioning::guard(c.in, kState), c.out) << c.in;
    // Both paired forms, on every combination of a left and a right case.
    const lanes::Pair noise = lanes::broadcast<lanes::Pair>(static_cast<double>(kState));
    for (const auto& l : cases)
        for (const auto& r : cases) {
            const lanes::Pair in = lanes::pair(l.in, r.in);
            for (const lanes::Pair out : {InputConditioning::guard(in, noise),
                                          InputConditioning::guardSingleFrame(in, noise)}) {
                // Each lane depends on its own input alone: a replaced left must not disturb a
                // kept right.
                EXPECT_EQ(lanes::left(out), l.out) << l.in << " " << r.in;
                EXPECT_EQ(lanes::right(out), r.out) << l.in << " " << r.in;
            }
        }
}

TEST(InputConditioning, ShaperCurve) {
    const double p = InputConditioning::kShaperExponent;
    const struct {
        double in, out;
    } cases[] = {
        {1.0, 1.0},  {-1.0, -1.0},
        {3.0, 1.0},  {-3.0, -1.0},
        {kInf, 1.0}, {-kInf, -1.0},
        {0.0, 0.0},  {0.5, -correctlyRounded::expm1(p * correctlyRounded::log1p(-0.5))},
    };
    for (const auto& c : cases) EXPECT_EQ(InputConditioning::shape(c.in), c.out) << c.in;
    EXPECT_NEAR(InputConditioning::shape(0.5), 0.348, 1e-3);
    // Near zero the curve is almost p * x, which pins the exponent near 0.618.
    EXPECT_NEAR(InputConditioning::shape(0.001), 0.000618, 1e-6);
    // Odd, monotonic, and within -1..1.
    double previous = -1.0;
    // The step is a power of two, so x reaches 0 and 1 exactly.
    for (double x = -1.0; x <= 1.0; x += 1.0 / 4096) {
        const double y = InputConditioning::shape(x);
        ASSERT_EQ(y, -InputConditioning::shape(-x)) << x;
        // Starting from -1 this also sets the lower bound, and oddness then gives the upper one.
        ASSERT_GE(y, previous);
        previous = y;
    }
}

}  // namespace
}  // namespace tandrel
