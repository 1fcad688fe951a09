#pragma once
// Crossover design: the four band gains and, for the high, middle and low
// split, three biquad lowpass sections and a one-pole coefficient. The band
// network (BandNetwork.h) runs them per sample.

#include <cmath>

#include "core/maths/CorrectlyRounded.h"

#include "params/ParameterTable.h"

namespace tandrel {

// One second-order lowpass section. The first seven fields are written by its
// split's design; the last four are the filter memories of both channels.
struct BiquadSection {
    double cutoff = 0;  // fraction of the sample rate, after clamping
    double q = 0;
    double a0 = 0, a1 = 0, a2 = 0;
    double b1 = 0, b2 = 0;  // feedback, subtracted
    double s1L = 0, s2L = 0;
    double s1R = 0, s2R = 0;
};

// One split: three biquad sections and the memories of its first-order section.
struct Crossover {
    BiquadSection sections[3];
    double onePoleL = 0;
    double onePoleR = 0;
};

struct BandGains {
    double high, hMid, lMid, bass;
};

// Block constants of the band network that are not stored in the kernel state.
struct BandNetworkDesign {
    BandGains gains;
    double onePoleHigh, onePoleMid, onePoleLow;
};

// What one split's design is a function of.
struct SplitInputs {
    double control;
    double factor;  // Q factor of its sections
    double sampleRate;
};

struct CrossoverInputs {
    SplitInputs high, mid, low;
};

struct CrossoverDesign {
    static constexpr double kFrequencyScale = 20000.0;
    static constexpr double kUpperClamp = 0.4999;
    static constexpr double kLowerClamp = 0.00025;
    static constexpr double kMinQFactor = 0.125;
    static constexpr double kMaxQFactor = 4.0;
    // Pole-pair Q values of a seventh-order Butterworth lowpass.
    static constexpr double kSectionQ[3] = {2.2469796, 0.80193774, 0.55495813};
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kTwoPi = 6.283185307179586;

    // 1 + x^3 with x = 2p - 1, formed as written: 0 at p = 0, 1 at 0.5, 2 at 1.
    static double bandGain(double p) {
        const double x = (p - 0.5) + (p - 0.5);
        return 1.0 + x * std::fabs(x) * std::fabs(x);
    }

    static double qFactor(double difference) {
        return std::fmax(std::fmin(difference + 1.0, kMaxQFactor), kMinQFactor);
    }

    // The split frequency in Hz of a control, before the sections' clamp.
    static double splitHz(double control) {
        return correctlyRounded::pow(control, 3.0) * kFrequencyScale;
    }

    // Split frequency from its control, clamped section cutoff, one-pole
    // coefficient from the unclamped frequency, and the three sections, which
    // share the cutoff and so its prewarped tangent.
    static double designSplit(Crossover& crossover, const SplitInputs& in) {
        const double hz = splitHz(in.control);
        double f = hz / in.sampleRate;
        f = std::fmin(f, kUpperClamp);
        f = std::fmax(f, kLowerClamp);
        const double w = (hz / in.sampleRate) * kTwoPi;
        const double t = 2.0 - correctlyRounded::cos(w);
        const double onePoleCoeff = t - std::sqrt(t * t - 1.0);
        const double k = correctlyRounded::tan(f * kPi);
        for (int i = 0; i < 3; ++i) {
            BiquadSection& s = crossover.sections[i];
            s.cutoff = f;
            s.q = in.factor * kSectionQ[i];
            designSection(s, k);
        }
        return onePoleCoeff;
    }

    // Bilinear-transform lowpass of the section's q, with k = tan(pi cutoff)
    // the prewarped cutoff.
    static void designSection(BiquadSection& s, double k) {
        const double norm = 1.0 / ((k / s.q + 1.0) + k * k);
        s.a0 = k * k * norm;
        s.a1 = s.a0 + s.a0;
        s.a2 = s.a0;
        s.b1 = ((k * k - 1.0) + (k * k - 1.0)) * norm;
        s.b2 = ((1.0 - k / s.q) + k * k) * norm;
    }

    static BandGains bandGains(const ParameterValues& p) {
        return {bandGain(p[kHigh]), bandGain(p[kHMid]), bandGain(p[kLMid]), bandGain(p[kBass])};
    }

    static CrossoverInputs splitInputs(const ParameterValues& p, double sampleRate) {
        const double h = static_cast<double>(p[kHighF]) - 0.5;
        const double m = static_cast<double>(p[kHMidF]) - 0.5;
        const double l = static_cast<double>(p[kLMidF]) - 0.5;
        const double b = static_cast<double>(p[kBassF]) - 0.5;
        const double highControl = (((h + h) + h) + m) * 0.125 + 0.75;
        const double lowControl = (((b + l) + b) + b) * 0.125 + 0.25;
        const double midControl = (lowControl * 0.5 + highControl * 0.5) + (l + m) * 0.125;
        return {{highControl, qFactor(m - h), sampleRate},
                {midControl, qFactor(l - m), sampleRate},
                {lowControl, qFactor(b - l), sampleRate}};
    }

    static BandNetworkDesign design(const ParameterValues& p, double sampleRate, Crossover& high,
                                    Crossover& mid, Crossover& low) {
        const CrossoverInputs in = splitInputs(p, sampleRate);
        return {bandGains(p), designSplit(high, in.high), designSplit(mid, in.mid),
                designSplit(low, in.low)};
    }
};

}  // namespace tandrel
