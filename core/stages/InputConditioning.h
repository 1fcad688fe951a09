#pragma once
// Input conditioning: the denormal guard (every path) and the input shaper
// (the VST double-precision path only).

#include <cmath>
#include <cstdint>

#include "core/lanes/CorrectlyRoundedLanes.h"
#include "core/lanes/LaneOps.h"
#include "core/maths/CorrectlyRounded.h"

namespace tandrel {

struct InputConditioning {
    static constexpr double kGuardThreshold = 1.18e-23;
    static constexpr double kGuardScale = 1.18e-17;
    static constexpr double kShaperExponent = 0.6180339887498949;  // (sqrt 5 - 1) / 2

    template <class V>
    TANDREL_LANE_FORMULA static V onCurve(V magnitude) {
        return lanes::keepWhere(lanes::greater(magnitude, lanes::broadcast<V>(0.0)),
                                lanes::less(magnitude, lanes::broadcast<V>(1.0)));
    }

    // A near-silent sample is replaced by a tiny positive value drawn from the
    // channel's noise state, so the recursive filters never run on zeros or
    // denormals. A non-finite sample counts as silence: one NaN from upstream
    // must not poison the filter memories for the rest of the session.
    template <class V>
    TANDREL_LANE_FORMULA static lanes::Mask<V> replaced(V sample) {
        const V magnitude = lanes::abs(sample);
        return lanes::either(lanes::less(magnitude, lanes::broadcast<V>(kGuardThreshold)),
                             lanes::notLess(magnitude, lanes::broadcast<V>(__builtin_inf())));
    }

    // noise holds the channels' noise states as doubles.
    template <class V>
    TANDREL_LANE_FORMULA static V guard(V sample, V noise) {
        return lanes::select(replaced(sample), noise * lanes::broadcast<V>(kGuardScale), sample);
    }

    // The plain form, on one channel.
    static double guard(double sample, std::uint32_t noiseState) {
        return guard(sample, static_cast<double>(noiseState));
    }

    // Hard limit to +-1, then the odd curve 1 - (1 - x)^p that keeps +-1 in place.
    static double shape(double sample) {
        if (sample > 1.0) return 1.0;
        if (sample > 0.0)
            sample = -correctlyRounded::expm1(kShaperExponent * correctlyRounded::log1p(-sample));
        if (sample < -1.0)
            sample = -1.0;
        else if (sample < 0.0)
            sample = correctlyRounded::expm1(kShaperExponent * correctlyRounded::log1p(sample));
        return sample;
    }

    // Several samples at once (both channels of a frame, or of two frames):
    // 1 - (1 - |x|)^p for 0 < |x| < 1 with x's sign, which the odd curve
    // above is, the negation being exact; +-1 beyond, and zero or NaN as they
    // come. In two steps, so a schedule can run each over many samples: the
    // exponent times the logarithm, then the curve's value from it.
    template <class V>
    TANDREL_LANE_FORMULA static V curveExponent(V sample) {
        const V magnitude = lanes::abs(sample);
        // Lanes off the curve run it at 1/2 and take their own value in the second step.
        const V x = lanes::select(onCurve(magnitude), magnitude, lanes::broadcast<V>(0.5));
        return lanes::broadcast<V>(kShaperExponent) * correctlyRounded::logOfComplement(x);
    }

    template <class V>
    TANDREL_LANE_FORMULA static V shapeFromExponent(V sample, V exponent) {
        const V magnitude = lanes::abs(sample);
        const V one = lanes::broadcast<V>(1.0);
        const V offCurve = lanes::select(lanes::lessOrEqual(one, magnitude), one, magnitude);
        const V shaped =
            lanes::select(onCurve(magnitude),
                          lanes::negate(correctlyRounded::expm1BelowZero(exponent)), offCurve);
        return lanes::withSignOf(shaped, sample);
    }

    template <class V>
    TANDREL_LANE_FORMULA static V shape(V sample) {
        return shapeFromExponent(sample, curveExponent(sample));
    }

    // The guard for a block's one frame, whose whole chain waits on it: a
    // sample kept as it is goes on without the select.
    template <class V>
    TANDREL_LANE_FORMULA static V guardSingleFrame(V sample, V noise) {
        const lanes::Mask<V> replace = replaced(sample);
        if (!lanes::anyLane(replace)) return sample;
        return lanes::select(replace, noise * lanes::broadcast<V>(kGuardScale), sample);
    }
};

}  // namespace tandrel
