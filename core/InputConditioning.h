#pragma once
// Input conditioning: the denormal guard (every path) and the input shaper
// (the VST double-precision path only).

#include <cmath>
#include <cstdint>

#include "core/CorrectlyRounded.h"
#include "core/CorrectlyRoundedPairs.h"
#include "core/LaneOps.h"

namespace tandrel {

struct InputConditioning {
    static constexpr double kGuardThreshold = 1.18e-23;
    static constexpr double kGuardScale = 1.18e-17;
    static constexpr double kShaperExponent = 0.6180339887498949;  // (sqrt 5 - 1) / 2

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

    // Both channels at once: 1 - (1 - |x|)^p for 0 < |x| < 1 with x's sign,
    // which the odd curve above is, the negation being exact; +-1 beyond,
    // and zero or NaN as they come.
    TANDREL_LANE_FORMULA static lanes::Pair shape(lanes::Pair sample) {
        using lanes::Pair;
        const Pair magnitude = lanes::abs(sample);
        const Pair one = lanes::broadcast<Pair>(1.0);
        const Pair curved = lanes::keepWhere(lanes::greater(magnitude, lanes::broadcast<Pair>(0.0)),
                                             lanes::less(magnitude, one));
        // Lanes off the curve run it at 1/2 and take their own value below.
        const Pair x = lanes::select(curved, magnitude, lanes::broadcast<Pair>(0.5));
        const Pair shaped = lanes::negate(correctlyRounded::expm1(
            lanes::broadcast<Pair>(kShaperExponent) * correctlyRounded::log1p(lanes::negate(x))));
        const Pair offCurve = lanes::select(lanes::lessOrEqual(one, magnitude), one, magnitude);
        return lanes::withSignOf(lanes::select(curved, shaped, offCurve), sample);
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
