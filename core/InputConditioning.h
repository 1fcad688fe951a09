#pragma once
// Input conditioning: the denormal guard (every path) and the input shaper
// (the VST double-precision path only).

#include <cmath>
#include <cstdint>

#include "core/StereoLanes.h"

namespace tandrel {

struct InputConditioning {
    static constexpr double kGuardThreshold = 1.18e-23;
    static constexpr double kGuardScale = 1.18e-17;
    static constexpr double kShaperExponent = 0.6180339887498949;  // (sqrt 5 - 1) / 2

    // A near-silent sample is replaced by a tiny positive value drawn from the
    // channel's noise state, so the recursive filters never run on zeros or
    // denormals. A non-finite sample counts as silence: one NaN from upstream
    // must not poison the filter memories for the rest of the session.
    static double guard(double sample, std::uint32_t noiseState) {
        if (std::fabs(sample) < kGuardThreshold || !std::isfinite(sample))
            return static_cast<double>(noiseState) * kGuardScale;
        return sample;
    }

    // Hard limit to +-1, then the odd curve 1 - (1 - x)^p that keeps +-1 in place.
    static double shape(double sample) {
        if (sample > 1.0) return 1.0;
        if (sample > 0.0) sample = -std::expm1(kShaperExponent * std::log1p(-sample));
        if (sample < -1.0)
            sample = -1.0;
        else if (sample < 0.0)
            sample = std::expm1(kShaperExponent * std::log1p(sample));
        return sample;
    }

    // Lanes whose sample the guard replaces: below the threshold, or not finite.
    static lanes::Pair replaced(lanes::Pair sample) {
        const lanes::Pair magnitude = lanes::abs(sample);
        return lanes::either(lanes::less(magnitude, lanes::both(kGuardThreshold)),
                             _mm_cmpnlt_pd(magnitude, lanes::both(__builtin_inf())));
    }

    // The guard on both channels; noise holds the two states as doubles.
    static lanes::Pair guard(lanes::Pair sample, lanes::Pair noise) {
        return lanes::select(replaced(sample), noise * lanes::both(kGuardScale), sample);
    }

    // The same for a block's one frame, whose whole chain waits on it: a
    // sample kept as it is goes on without the select.
    static lanes::Pair guardAlone(lanes::Pair sample, lanes::Pair noise) {
        const lanes::Pair replace = replaced(sample);
        if (!lanes::anyLane(replace)) return sample;
        return lanes::select(replace, noise * lanes::both(kGuardScale), sample);
    }
};

}  // namespace tandrel
