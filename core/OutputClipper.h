#pragma once
// Output clipper: a sample beyond +-T is replaced by a noise-jittered blend of
// T and the held sample; every sample is held back one frame and released
// under a ceiling of 0.94 / (1 + 1.3986013 x step).

#include <cmath>
#include <cstdint>

namespace tandrel {

struct OutputClipper {
    static constexpr double kThreshold = 0.9085097;
    static constexpr double kJitterDepth = 0.076;
    static constexpr double kNoiseDivisor = 4294967295.0;
    static constexpr double kFallback = 0.94;
    static constexpr double kSlewFactor = 1.3986013;

    // One channel's clip step on its own held sample and flags. Returns the
    // released sample.
    static double step(double x, std::uint32_t noiseState, std::int32_t clipSpan, double& held,
                       bool& clippedHigh, bool& clippedLow) {
        // A non-finite sample counts as 0, so the output stays finite.
        if (!std::isfinite(x)) x = 0.0;
        const double k = 1.0 - (static_cast<double>(noiseState) / kNoiseDivisor) * kJitterDepth;
        const double oneMinusK = 1.0 - k;
        double h = held;

        if (clippedHigh) h = x < h ? oneMinusK * x + k * kThreshold : kFallback;
        clippedHigh = false;
        if (x > kThreshold) {
            clippedHigh = true;
            x = oneMinusK * h + k * kThreshold;
        }
        if (clippedLow) h = x > h ? oneMinusK * x - k * kThreshold : -kFallback;
        clippedLow = false;
        if (x < -kThreshold) {
            clippedLow = true;
            x = oneMinusK * h - k * kThreshold;
        }

        const double delta = std::fabs(h - x);
        double y = h;
        if (clippedHigh || clippedLow) {
            // x (clipSpan + 1) / clipSpan as a running sum, one addition per term.
            double sum = x;
            for (std::int32_t i = 0; i < clipSpan; ++i) sum = sum + x;
            held = sum / clipSpan;
        } else {
            held = x;
        }
        const double ceiling = kFallback / (delta * kSlewFactor + 1.0);
        if (ceiling < y) y = ceiling;
        if (-ceiling > y) y = -ceiling;
        // A held sample that overflowed can leave the released value undefined.
        return std::isfinite(y) ? y : 0.0;
    }
};

}  // namespace tandrel
