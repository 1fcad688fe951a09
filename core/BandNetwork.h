#pragma once
// Four-pass band network: each crossover's seventh-order lowpass is applied in
// four passes (section 0, 1, 2, then the one-pole), and after every pass the
// four bands are formed anew and summed with their gains.

#include "core/CrossoverDesign.h"

namespace tandrel {

// Selects one channel's memories; both channels share the coefficients.
struct LeftChannel {
    static double& s1(BiquadSection& s) { return s.s1L; }
    static double& s2(BiquadSection& s) { return s.s2L; }
    static double& onePole(Crossover& c) { return c.onePoleL; }
};
struct RightChannel {
    static double& s1(BiquadSection& s) { return s.s1R; }
    static double& s2(BiquadSection& s) { return s.s2R; }
    static double& onePole(Crossover& c) { return c.onePoleR; }
};

struct BandNetwork {
    // Transposed direct form II, feedback subtracted.
    static double sectionStep(const BiquadSection& s, double v, double& s1, double& s2) {
        const double y = v * s.a0 + s1;
        s1 = (v * s.a1 - y * s.b1) + s2;
        s2 = v * s.a2 - y * s.b2;
        return y;
    }

    static double onePoleStep(double c, double v, double& memory) {
        const double out = (1.0 - c) * v + c * memory;
        memory = out;
        return out;
    }

    // Bands of one pass, summed in this fixed order.
    static double recombine(const BandGains& g, double u, double yH, double yM, double yL) {
        return (((yM - yL) * g.lMid + yL * g.bass) + (yH - yM) * g.hMid) + (u - yH) * g.high;
    }

    template <class Channel>
    static double step(Crossover& high, Crossover& mid, Crossover& low,
                       const BandNetworkDesign& d, double x) {
        for (int pass = 0; pass < 3; ++pass) {
            BiquadSection& sh = high.sections[pass];
            BiquadSection& sm = mid.sections[pass];
            BiquadSection& sl = low.sections[pass];
            const double yH = sectionStep(sh, x, Channel::s1(sh), Channel::s2(sh));
            const double yM = sectionStep(sm, yH, Channel::s1(sm), Channel::s2(sm));
            const double yL = sectionStep(sl, yM, Channel::s1(sl), Channel::s2(sl));
            x = recombine(d.gains, x, yH, yM, yL);
        }
        const double oH = onePoleStep(d.onePoleHigh, x, Channel::onePole(high));
        const double oM = onePoleStep(d.onePoleMid, oH, Channel::onePole(mid));
        const double oL = onePoleStep(d.onePoleLow, oM, Channel::onePole(low));
        return recombine(d.gains, x, oH, oM, oL);
    }
};

}  // namespace tandrel
