#pragma once
// Output clipper: a sample beyond +-T is replaced by a noise-jittered blend of
// T and the held sample; every sample is held back one frame and released
// under a ceiling of 0.94 / (1 + 1.3986013 x step).
//
// The step is written once over the lane type (LaneOps.h): the plain form
// runs it on one channel with bool flags, the stereo pair with lane masks,
// each lane computing both sides of a branch and keeping the one the plain
// form takes.

#include <cstdint>

#include "core/lanes/LaneOps.h"

namespace tandrel {

struct OutputClipper {
    static constexpr double kThreshold = 0.9085097;
    static constexpr double kJitterDepth = 0.076;
    static constexpr double kNoiseDivisor = 4294967295.0;
    static constexpr double kFallback = 0.94;
    static constexpr double kSlewFactor = 1.3986013;

    // One clip step on the held samples and flags; noise holds the frame's
    // noise states as doubles. Returns the released samples.
    template <class V>
    TANDREL_LANE_FORMULA static V clip(V x, V noise, std::int32_t clipSpan, V& held,
                                       lanes::Mask<V>& clippedHigh, lanes::Mask<V>& clippedLow) {
        using lanes::broadcast;
        // A non-finite sample counts as 0, so the output stays finite.
        x = lanes::finiteOrZero(x);
        const V one = broadcast<V>(1.0);
        const V threshold = broadcast<V>(kThreshold);
        const V k = one - (noise / broadcast<V>(kNoiseDivisor)) * broadcast<V>(kJitterDepth);
        const V oneMinusK = one - k;
        const V kT = k * threshold;
        V h = held;

        const V followHigh =
            lanes::select(lanes::less(x, h), oneMinusK * x + kT, broadcast<V>(kFallback));
        h = lanes::select(clippedHigh, followHigh, h);
        clippedHigh = lanes::greater(x, threshold);
        x = lanes::select(clippedHigh, oneMinusK * h + kT, x);

        const V followLow =
            lanes::select(lanes::greater(x, h), oneMinusK * x - kT, broadcast<V>(-kFallback));
        h = lanes::select(clippedLow, followLow, h);
        clippedLow = lanes::less(x, broadcast<V>(-kThreshold));
        x = lanes::select(clippedLow, oneMinusK * h - kT, x);

        const V delta = lanes::abs(h - x);
        V y = h;
        const lanes::Mask<V> clipped = lanes::either(clippedHigh, clippedLow);
        if (lanes::anyLane(clipped)) {
            // x (clipSpan + 1) / clipSpan as a running sum, one addition per term.
            V sum = x;
            for (std::int32_t i = 0; i < clipSpan; ++i) sum = sum + x;
            held = lanes::select(clipped, sum / broadcast<V>(static_cast<double>(clipSpan)), x);
        } else {
            held = x;
        }
        const V ceiling = broadcast<V>(kFallback) / (delta * broadcast<V>(kSlewFactor) + one);
        y = lanes::select(lanes::less(ceiling, y), ceiling, y);
        const V floor = lanes::negate(ceiling);
        y = lanes::select(lanes::greater(floor, y), floor, y);
        // A held sample that overflowed can leave the released value undefined.
        return lanes::finiteOrZero(y);
    }

    // Whether every sample lies within +-T.
    template <class V>
    TANDREL_LANE_FORMULA static bool within(V x) {
        return lanes::allLanes(lanes::lessOrEqual(lanes::abs(x), lanes::broadcast<V>(kThreshold)));
    }

    // The step of a frame with no channel clipped on the previous frame nor
    // beyond the threshold now: x is held and the held sample y released
    // under the ceiling; all three are finite. Where |y| times the ceiling's
    // divisor rounds to at most kClearOfCeiling, |y| lies below the exact
    // quotient and so at most the rounded ceiling: y is released as it is,
    // without the division.
    template <class V>
    TANDREL_LANE_FORMULA static V release(V y, V x) {
        using lanes::broadcast;
        const V divisor = lanes::abs(y - x) * broadcast<V>(kSlewFactor) + broadcast<V>(1.0);
        if (lanes::allLanes(
                lanes::lessOrEqual(lanes::abs(y) * divisor, broadcast<V>(kClearOfCeiling))))
            return y;
        const V ceiling = broadcast<V>(kFallback) / divisor;
        return lanes::fmaxNumber(lanes::fminNumber(y, ceiling), lanes::negate(ceiling));
    }
    // Below 0.94 by more than the product's rounding.
    static constexpr double kClearOfCeiling = 0.9399;

    // The plain form: one channel's step on its own held sample and flags.
    static double step(double x, std::uint32_t noiseState, std::int32_t clipSpan, double& held,
                       bool& clippedHigh, bool& clippedLow) {
        return clip(x, static_cast<double>(noiseState), clipSpan, held, clippedHigh, clippedLow);
    }
};

// The clipper's held samples and flags in registers: left and right as a
// stereo pair, the flags as lane masks.
struct PairClipper {
    using Pair = lanes::Pair;

    Pair held;
    Pair clippedHigh, clippedLow;  // lane masks

    PairClipper(double heldL, bool highL, bool lowL, double heldR, bool highR, bool lowR)
        : held(lanes::pair(heldL, heldR)),
          clippedHigh(lanes::laneMask(highL, highR)),
          clippedLow(lanes::laneMask(lowL, lowR)) {}

    bool markedFinite() const { return lanes::markedFinite(lanes::finiteMark(held)); }

    void store(double& heldL, bool& highL, bool& lowL, double& heldR, bool& highR,
               bool& lowR) const {
        heldL = lanes::left(held);
        heldR = lanes::right(held);
        const int high = lanes::signBits(clippedHigh), low = lanes::signBits(clippedLow);
        highL = high & 1;
        highR = high & 2;
        lowL = low & 1;
        lowR = low & 2;
    }

    // A frame with neither channel clipped, before or now, takes the quiet step.
    Pair step(Pair x, Pair noise, std::int32_t clipSpan) {
        if (!lanes::anyLane(lanes::either(clippedHigh, clippedLow)) && OutputClipper::within(x)) {
            const Pair y = held;
            held = x;
            return OutputClipper::release(y, x);
        }
        return OutputClipper::clip(x, noise, clipSpan, held, clippedHigh, clippedLow);
    }
};

}  // namespace tandrel
