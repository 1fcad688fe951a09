#pragma once
// Four-pass band network: each crossover's seventh-order lowpass is applied in
// four passes (section 0, 1, 2, then the one-pole), and after every pass the
// four bands are formed anew and summed with their gains.
//
// The formulas are written once over the lane type (LaneOps.h); the plain
// form runs them on one channel's doubles, frame by frame. The orders in
// which the encodings run the passes over a block are their schedules:
// StaggeredBandPasses.h, FusedBandPasses.h and OneFrameBlock.h.

#include "core/lanes/LaneOps.h"
#include "core/stages/CrossoverDesign.h"

namespace tandrel {

// One section's coefficients, each in every lane.
template <class V>
struct SectionCoefficients {
    V a0, a1, a2, b1, b2;
    TANDREL_LANE_FORMULA explicit SectionCoefficients(const BiquadSection& s)
        : a0(lanes::broadcast<V>(s.a0)),
          a1(lanes::broadcast<V>(s.a1)),
          a2(lanes::broadcast<V>(s.a2)),
          b1(lanes::broadcast<V>(s.b1)),
          b2(lanes::broadcast<V>(s.b2)) {}
    TANDREL_LANE_FORMULA SectionCoefficients(V a0, V a1, V a2, V b1, V b2)
        : a0(a0), a1(a1), a2(a2), b1(b1), b2(b2) {}
};

// A one-pole's coefficient and the weight of its input, 1 - c.
template <class V>
struct OnePoleCoefficient {
    V keep, c;
    TANDREL_LANE_FORMULA explicit OnePoleCoefficient(double coefficient)
        : keep(lanes::broadcast<V>(1.0 - coefficient)), c(lanes::broadcast<V>(coefficient)) {}
};

template <class V>
struct BandGainLanes {
    V high, hMid, lMid, bass;
    TANDREL_LANE_FORMULA explicit BandGainLanes(const BandGains& g)
        : high(lanes::broadcast<V>(g.high)),
          hMid(lanes::broadcast<V>(g.hMid)),
          lMid(lanes::broadcast<V>(g.lMid)),
          bass(lanes::broadcast<V>(g.bass)) {}
};

// Transposed direct form II, feedback subtracted: the output, and the two
// terms from which the memories are updated.
template <class V>
TANDREL_LANE_FORMULA V sectionOutput(V v, V a0, V s1) {
    return v * a0 + s1;
}
template <class V>
TANDREL_LANE_FORMULA V sectionTerm(V v, V a, V y, V b) {
    return v * a - y * b;
}
template <class V>
TANDREL_LANE_FORMULA V sectionStep(const SectionCoefficients<V>& c, V v, V& s1, V& s2) {
    const V y = sectionOutput(v, c.a0, s1);
    s1 = sectionTerm(v, c.a1, y, c.b1) + s2;
    s2 = sectionTerm(v, c.a2, y, c.b2);
    return y;
}

template <class V>
TANDREL_LANE_FORMULA V onePoleStep(const OnePoleCoefficient<V>& c, V v, V& memory) {
    memory = c.keep * v + c.c * memory;
    return memory;
}

// Bands of one pass, summed in this fixed order.
template <class V>
TANDREL_LANE_FORMULA V recombine(const BandGainLanes<V>& g, V u, V yH, V yM, V yL) {
    return (((yM - yL) * g.lMid + yL * g.bass) + (yH - yM) * g.hMid) + (u - yH) * g.high;
}

// The two memories of one section, as a schedule holds them.
template <class V>
struct SectionMemory {
    V s1, s2;
};

// One of the first three passes: its three sections' coefficients and
// memories, held in registers while frames run.
template <class V>
struct SectionPass {
    SectionCoefficients<V> high, mid, low;
    SectionMemory<V> mh, mm, ml;

    TANDREL_LANE_FORMULA V step(const BandGainLanes<V>& g, V u) {
        const V yH = sectionStep(high, u, mh.s1, mh.s2);
        const V yM = sectionStep(mid, yH, mm.s1, mm.s2);
        const V yL = sectionStep(low, yM, ml.s1, ml.s2);
        return recombine(g, u, yH, yM, yL);
    }
    TANDREL_LANE_FORMULA auto finiteMark() const {
        return lanes::finiteMark(mh.s1, mh.s2, mm.s1, mm.s2, ml.s1, ml.s2);
    }
};

// The fourth pass, through the three one-poles.
template <class V>
struct OnePolePass {
    OnePoleCoefficient<V> high, mid, low;
    V mH, mM, mL;

    TANDREL_LANE_FORMULA V step(const BandGainLanes<V>& g, V u) {
        onePoleStep(high, u, mH);
        onePoleStep(mid, mH, mM);
        onePoleStep(low, mM, mL);
        return recombine(g, u, mH, mM, mL);
    }
    TANDREL_LANE_FORMULA auto finiteMark() const { return lanes::finiteMark(mH, mM, mL); }
};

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

// The plain form: one channel's frame through the four passes.
struct BandNetwork {
    template <class Channel>
    static double step(Crossover& high, Crossover& mid, Crossover& low, const BandNetworkDesign& d,
                       double x) {
        const BandGainLanes<double> g(d.gains);
        for (int pass = 0; pass < 3; ++pass) {
            BiquadSection& sh = high.sections[pass];
            BiquadSection& sm = mid.sections[pass];
            BiquadSection& sl = low.sections[pass];
            const double yH =
                sectionStep(SectionCoefficients<double>(sh), x, Channel::s1(sh), Channel::s2(sh));
            const double yM =
                sectionStep(SectionCoefficients<double>(sm), yH, Channel::s1(sm), Channel::s2(sm));
            const double yL =
                sectionStep(SectionCoefficients<double>(sl), yM, Channel::s1(sl), Channel::s2(sl));
            x = recombine(g, x, yH, yM, yL);
        }
        const double oH =
            onePoleStep(OnePoleCoefficient<double>(d.onePoleHigh), x, Channel::onePole(high));
        const double oM =
            onePoleStep(OnePoleCoefficient<double>(d.onePoleMid), oH, Channel::onePole(mid));
        const double oL =
            onePoleStep(OnePoleCoefficient<double>(d.onePoleLow), oM, Channel::onePole(low));
        return recombine(g, x, oH, oM, oL);
    }
};

}  // namespace tandrel
