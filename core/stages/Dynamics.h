#pragma once
// Threshold dynamics: makeup gain, two block-averaging windows of the sample
// magnitude per channel, quadratic smoothing of their last three averages, and
// a gain reduction blended from both levels. Steered by Thresh alone.
//
// The formulas are written once over the lane type (LaneOps.h); the plain
// form runs them on one channel's doubles, frame by frame. PairedWindows.h
// and StackedWindows.h hold the windows in registers for a block.

#include <cmath>
#include <cstdint>

#include "core/lanes/LaneOps.h"
#include "core/maths/CorrectlyRounded.h"

namespace tandrel {

// One averaging window's per-block timing.
struct WindowDesign {
    std::int32_t length;  // samples, 1..99999
    double step;          // phase increment and weight of each magnitude
    double end;           // the window rolls over when its phase passes this

    static WindowDesign make(double t, double exponent, double rateScale) {
        double x = correctlyRounded::pow(t, exponent) / rateScale;
        x = std::fmax(x, 1e-5);
        x = std::fmin(x, 1.0);
        WindowDesign w;
        w.length = static_cast<std::int32_t>(1.0 / x);
        w.step = 0.99999999 / w.length;
        w.end = 1.0 - (static_cast<double>(w.length) / (w.length + 1)) * w.step;
        return w;
    }
};

struct DynamicsDesign {
    double depth;  // 8 (1 - Thresh)^6: makeup and reduction depth
    WindowDesign slow, fast;

    static DynamicsDesign make(float thresh, double rateScale) {
        const double t = 1.0 - static_cast<double>(thresh);
        DynamicsDesign d;
        d.depth = correctlyRounded::pow(t, 6.0) * 8.0;
        d.slow = WindowDesign::make(t, 12.360679774997898, rateScale);  // 10 (sqrt 5 - 1)
        d.fast = WindowDesign::make(t, 10.0, rateScale);
        return d;
    }
};

// Kernel state of the stage, in its fixed field order.
struct DynamicsState {
    double slowHistL[3] = {0, 0, 0};  // newest first
    double slowSumL = 0;
    double slowHistR[3] = {0, 0, 0};
    double slowSumR = 0;
    double slowPhase = 1.0;  // shared by both channels
    double fastHistL[3] = {0, 0, 0};
    double fastSumL = 0;
    double fastHistR[3] = {0, 0, 0};
    double fastSumR = 0;
    double fastPhase = 1.0;

    bool allValuesFinite() const {
        return lanes::allFinite(slowHistL[0], slowHistL[1], slowHistL[2], slowSumL, slowHistR[0],
                                slowHistR[1], slowHistR[2], slowSumR, fastHistL[0], fastHistL[1],
                                fastHistL[2], fastSumL, fastHistR[0], fastHistR[1], fastHistR[2],
                                fastSumR);
    }
};

struct Dynamics {
    // The factor of the makeup gain, applied while there is a depth.
    static double makeupFactor(double depth) { return depth * 0.5 + 1.0; }

    // A window's running sum after one more magnitude.
    template <class V>
    TANDREL_LANE_FORMULA static V accumulate(V sum, V magnitude, V step) {
        return sum + magnitude * step;
    }

    // The weights of a window's three averages at phase u: a quadratic Bezier point.
    template <class V>
    struct SmoothingWeights {
        V oldest, middle, newest;
    };
    template <class V>
    TANDREL_LANE_FORMULA static SmoothingWeights<V> smoothingWeights(V u) {
        const V one = lanes::broadcast<V>(1.0);
        return {(one - u) * (one - u), lanes::broadcast<V>(2.0) * (one - u) * u, u * u};
    }

    // Mean of the Bezier point over the three averages (newest first) and the middle one.
    template <class V>
    TANDREL_LANE_FORMULA static V smoothed(const SmoothingWeights<V>& w, V newest, V middle,
                                           V oldest) {
        return lanes::broadcast<V>(0.5) *
               (((w.oldest * oldest + w.middle * middle) + w.newest * newest) + middle);
    }

    // The gain reduction of a sample from the two windows' levels, for a depth above 0.
    template <class V>
    TANDREL_LANE_FORMULA static V reduce(V sample, V slowLevel, V fastLevel, V depth) {
        const V one = lanes::broadcast<V>(1.0);
        const V m = lanes::fmax(fastLevel, slowLevel);
        const V norm = lanes::keepWhere(lanes::greater(m, lanes::broadcast<V>(0.0)), one / m);
        const V p = (slowLevel * norm - fastLevel * norm + one) * lanes::broadcast<V>(0.5);
        const V level = (one - p) * fastLevel + p * slowLevel;
        const V r = lanes::fminNumber(level * depth, one);
        return sample * (one - r);
    }

    // The plain form of the window: both magnitudes in, and the rollover
    // once its phase passes the end.
    static void advanceWindow(const WindowDesign& w, double& phase, double (&histL)[3],
                              double& sumL, double (&histR)[3], double& sumR, double aL,
                              double aR) {
        phase = phase + w.step;
        sumL = accumulate(sumL, aL, w.step);
        sumR = accumulate(sumR, aR, w.step);
        if (phase > w.end) {
            phase = 0.0;
            histL[2] = histL[1];
            histL[1] = histL[0];
            histL[0] = sumL;
            sumL = 0.0;
            histR[2] = histR[1];
            histR[1] = histR[0];
            histR[0] = sumR;
            sumR = 0.0;
        }
    }

    static double smoothedPlain(const double (&h)[3], double u) {
        return smoothed(smoothingWeights(u), h[0], h[1], h[2]);
    }

    // The plain form of one frame on both channels.
    static void step(DynamicsState& s, const DynamicsDesign& d, double& sampleL, double& sampleR) {
        if (d.depth > 0.0) {
            const double g = makeupFactor(d.depth);
            sampleL = sampleL * g;
            sampleR = sampleR * g;
        }
        const double aL = lanes::abs(sampleL);
        const double aR = lanes::abs(sampleR);
        advanceWindow(d.slow, s.slowPhase, s.slowHistL, s.slowSumL, s.slowHistR, s.slowSumR, aL,
                      aR);
        advanceWindow(d.fast, s.fastPhase, s.fastHistL, s.fastSumL, s.fastHistR, s.fastSumR, aL,
                      aR);
        if (d.depth > 0.0) {
            sampleL = reduce(sampleL, smoothedPlain(s.slowHistL, s.slowPhase),
                             smoothedPlain(s.fastHistL, s.fastPhase), d.depth);
            sampleR = reduce(sampleR, smoothedPlain(s.slowHistR, s.slowPhase),
                             smoothedPlain(s.fastHistR, s.fastPhase), d.depth);
        }
    }
};

}  // namespace tandrel
