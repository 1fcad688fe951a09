#pragma once
// Output clipper: a sample beyond +-T is replaced by a noise-jittered blend of
// T and the held sample; every sample is held back one frame and released
// under a ceiling of 0.94 / (1 + 1.3986013 x step).

#include <cmath>
#include <cstdint>

#include "core/StereoLanes.h"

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

// The clip step on both channels at once: the branches become lane masks,
// each lane computing both sides of a branch and keeping the one the scalar
// step would take.
struct OutputClipperLanes {
    using Pair = lanes::Pair;

    Pair held;
    Pair clippedHigh, clippedLow;  // lane masks

    OutputClipperLanes(double heldL, bool highL, bool lowL, double heldR, bool highR, bool lowR)
        : held(lanes::pair(heldL, heldR)),
          clippedHigh(_mm_castsi128_pd(_mm_set_epi64x(highR ? -1 : 0, highL ? -1 : 0))),
          clippedLow(_mm_castsi128_pd(_mm_set_epi64x(lowR ? -1 : 0, lowL ? -1 : 0))) {}

    bool markedFinite() const { return lanes::markedFinite(lanes::finiteMark(held)); }

    void store(double& heldL, bool& highL, bool& lowL, double& heldR, bool& highR,
               bool& lowR) const {
        heldL = lanes::left(held);
        heldR = lanes::right(held);
        const int high = _mm_movemask_pd(clippedHigh), low = _mm_movemask_pd(clippedLow);
        highL = high & 1;
        highR = high & 2;
        lowL = low & 1;
        lowR = low & 2;
    }

    // Whether both samples lie within +-T.
    static bool within(Pair x) {
        const Pair inside = _mm_cmple_pd(lanes::abs(x), lanes::both(OutputClipper::kThreshold));
        return _mm_movemask_pd(inside) == 3;
    }

    // The step of a frame with neither channel clipped on the previous frame
    // nor beyond the threshold now: x is held and the held sample y released
    // under the ceiling; all three are finite. Where |y| times the ceiling's
    // divisor rounds to at most kClearOfCeiling, |y| lies below the exact
    // quotient and so at most the rounded ceiling: y is released as it is,
    // without the division.
    static Pair release(Pair y, Pair x) {
        using OC = OutputClipper;
        const Pair divisor = lanes::abs(y - x) * lanes::both(OC::kSlewFactor) + lanes::both(1.0);
        const Pair clear = _mm_cmple_pd(lanes::abs(y) * divisor, lanes::both(kClearOfCeiling));
        if (_mm_movemask_pd(clear) == 3) return y;
        const Pair ceiling = lanes::both(OC::kFallback) / divisor;
        return _mm_max_pd(_mm_min_pd(y, ceiling), _mm_xor_pd(ceiling, _mm_set1_pd(-0.0)));
    }
    // Below 0.94 by more than the product's rounding.
    static constexpr double kClearOfCeiling = 0.9399;

    Pair step(Pair x, Pair noise, std::int32_t clipSpan) {
        using OC = OutputClipper;
        if (_mm_movemask_pd(lanes::either(clippedHigh, clippedLow)) == 0 && within(x)) {
            const Pair y = held;
            held = x;
            return release(y, x);
        }
        const Pair one = lanes::both(1.0);
        const Pair threshold = lanes::both(OC::kThreshold);
        x = lanes::finiteOrZero(x);
        const Pair k = one - (noise / lanes::both(OC::kNoiseDivisor)) * lanes::both(OC::kJitterDepth);
        const Pair oneMinusK = one - k;
        const Pair kT = k * threshold;
        Pair h = held;

        const Pair followHigh =
            lanes::select(lanes::less(x, h), oneMinusK * x + kT, lanes::both(OC::kFallback));
        h = lanes::select(clippedHigh, followHigh, h);
        clippedHigh = lanes::greater(x, threshold);
        x = lanes::select(clippedHigh, oneMinusK * h + kT, x);

        const Pair followLow =
            lanes::select(lanes::greater(x, h), oneMinusK * x - kT, lanes::both(-OC::kFallback));
        h = lanes::select(clippedLow, followLow, h);
        clippedLow = lanes::less(x, lanes::both(-OC::kThreshold));
        x = lanes::select(clippedLow, oneMinusK * h - kT, x);

        const Pair delta = lanes::abs(h - x);
        Pair y = h;
        const Pair clipped = lanes::either(clippedHigh, clippedLow);
        if (lanes::anyLane(clipped)) {
            Pair sum = x;
            for (std::int32_t i = 0; i < clipSpan; ++i) sum = sum + x;
            held = lanes::select(clipped, sum / lanes::both(static_cast<double>(clipSpan)), x);
        } else {
            held = x;
        }
        const Pair ceiling = lanes::both(OC::kFallback) / (delta * lanes::both(OC::kSlewFactor) + one);
        y = lanes::select(lanes::less(ceiling, y), ceiling, y);
        const Pair floor = _mm_xor_pd(ceiling, _mm_set1_pd(-0.0));
        y = lanes::select(lanes::greater(floor, y), floor, y);
        return lanes::finiteOrZero(y);
    }
};

}  // namespace tandrel
