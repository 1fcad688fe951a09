#pragma once
// Four-pass band network: each crossover's seventh-order lowpass is applied in
// four passes (section 0, 1, 2, then the one-pole), and after every pass the
// four bands are formed anew and summed with their gains.

#include <cstddef>

#include "core/CrossoverDesign.h"
#include "core/StereoLanes.h"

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

// The band network on both channels at once, one pass at a time over a run of
// frames: each loop keeps its pass's memories in registers, and since a
// section's own recurrence is short, consecutive frames overlap in the
// processor. Per lane the operations are exactly those of BandNetwork.
struct BandNetworkLanes {
    using Pair = lanes::Pair;

    struct Coefficients {
        Pair a0, a1, a2, b1, b2;
        explicit Coefficients(const BiquadSection& s)
            : a0(lanes::both(s.a0)), a1(lanes::both(s.a1)), a2(lanes::both(s.a2)),
              b1(lanes::both(s.b1)), b2(lanes::both(s.b2)) {}
    };

    struct Gains {
        Pair high, hMid, lMid, bass;
        explicit Gains(const BandGains& g)
            : high(lanes::both(g.high)), hMid(lanes::both(g.hMid)), lMid(lanes::both(g.lMid)),
              bass(lanes::both(g.bass)) {}
    };

    // Memories of one section, or of one crossover's one-pole, for both channels.
    struct Memory {
        Pair s1, s2;
    };

    static Memory load(const BiquadSection& s) {
        return {lanes::pair(s.s1L, s.s1R), lanes::pair(s.s2L, s.s2R)};
    }
    static void store(const Memory& m, BiquadSection& s) {
        s.s1L = lanes::left(m.s1);
        s.s1R = lanes::right(m.s1);
        s.s2L = lanes::left(m.s2);
        s.s2R = lanes::right(m.s2);
    }

    static Pair sectionStep(const Coefficients& c, Pair v, Pair& s1, Pair& s2) {
        const Pair y = v * c.a0 + s1;
        s1 = (v * c.a1 - y * c.b1) + s2;
        s2 = v * c.a2 - y * c.b2;
        return y;
    }

    static Pair recombine(const Gains& g, Pair u, Pair yH, Pair yM, Pair yL) {
        return (((yM - yL) * g.lMid + yL * g.bass) + (yH - yM) * g.hMid) + (u - yH) * g.high;
    }

    // One of the three biquad passes over w[0..n), in place.
    static void sectionPass(Pair* w, std::size_t n, const Gains& g, BiquadSection& high,
                            BiquadSection& mid, BiquadSection& low) {
        const Coefficients ch(high), cm(mid), cl(low);
        Memory mh = load(high), mm = load(mid), ml = load(low);
        for (std::size_t i = 0; i < n; ++i) {
            const Pair u = w[i];
            const Pair yH = sectionStep(ch, u, mh.s1, mh.s2);
            const Pair yM = sectionStep(cm, yH, mm.s1, mm.s2);
            const Pair yL = sectionStep(cl, yM, ml.s1, ml.s2);
            w[i] = recombine(g, u, yH, yM, yL);
        }
        store(mh, high);
        store(mm, mid);
        store(ml, low);
    }

    // The fourth pass, through the three one-poles, over w[0..n), in place.
    static void onePolePass(Pair* w, std::size_t n, const Gains& g, const BandNetworkDesign& d,
                            Crossover& high, Crossover& mid, Crossover& low) {
        const Pair cH = lanes::both(d.onePoleHigh), keepH = lanes::both(1.0 - d.onePoleHigh);
        const Pair cM = lanes::both(d.onePoleMid), keepM = lanes::both(1.0 - d.onePoleMid);
        const Pair cL = lanes::both(d.onePoleLow), keepL = lanes::both(1.0 - d.onePoleLow);
        Pair mH = lanes::pair(high.onePoleL, high.onePoleR);
        Pair mM = lanes::pair(mid.onePoleL, mid.onePoleR);
        Pair mL = lanes::pair(low.onePoleL, low.onePoleR);
        for (std::size_t i = 0; i < n; ++i) {
            const Pair u = w[i];
            mH = keepH * u + cH * mH;
            mM = keepM * mH + cM * mM;
            mL = keepL * mM + cL * mL;
            w[i] = recombine(g, u, mH, mM, mL);
        }
        high.onePoleL = lanes::left(mH);
        high.onePoleR = lanes::right(mH);
        mid.onePoleL = lanes::left(mM);
        mid.onePoleR = lanes::right(mM);
        low.onePoleL = lanes::left(mL);
        low.onePoleR = lanes::right(mL);
    }

    static void run(Pair* w, std::size_t n, const BandNetworkDesign& d, Crossover& high,
                    Crossover& mid, Crossover& low) {
        const Gains g(d.gains);
        for (int pass = 0; pass < 3; ++pass)
            sectionPass(w, n, g, high.sections[pass], mid.sections[pass], low.sections[pass]);
        onePolePass(w, n, g, d, high, mid, low);
    }
};

}  // namespace tandrel
