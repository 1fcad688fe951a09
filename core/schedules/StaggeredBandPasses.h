#pragma once
// The band network's schedule on stereo pairs (SSE2): both channels at once,
// one pass at a time over a run of frames. Each pass's memories stay in
// registers, and since a section's own recurrence is short, the passes are
// staggered so that consecutive frames overlap in the processor.

#include <cstddef>

#include "core/schedules/ShortBlocks.h"
#include "core/stages/BandNetwork.h"

namespace tandrel {

struct StaggeredBandPasses {
    using Pair = lanes::Pair;

    static SectionMemory<Pair> load(const BiquadSection& s) {
        return {lanes::pair(s.s1L, s.s1R), lanes::pair(s.s2L, s.s2R)};
    }
    static void store(const SectionMemory<Pair>& m, BiquadSection& s) {
        s.s1L = lanes::left(m.s1);
        s.s1R = lanes::right(m.s1);
        s.s2L = lanes::left(m.s2);
        s.s2R = lanes::right(m.s2);
    }

    // Pass `pass` (0, 1 or 2) of the three crossovers, into registers.
    static SectionPass<Pair> loadPass(int pass, const Crossover& h, const Crossover& m,
                                      const Crossover& l) {
        const BiquadSection &sh = h.sections[pass], &sm = m.sections[pass], &sl = l.sections[pass];
        return {SectionCoefficients<Pair>(sh),
                SectionCoefficients<Pair>(sm),
                SectionCoefficients<Pair>(sl),
                load(sh),
                load(sm),
                load(sl)};
    }
    static void storePass(const SectionPass<Pair>& p, int pass, Crossover& h, Crossover& m,
                          Crossover& l) {
        store(p.mh, h.sections[pass]);
        store(p.mm, m.sections[pass]);
        store(p.ml, l.sections[pass]);
    }

    static OnePolePass<Pair> loadOnePoles(const BandNetworkDesign& d, const Crossover& h,
                                          const Crossover& m, const Crossover& l) {
        return {OnePoleCoefficient<Pair>(d.onePoleHigh), OnePoleCoefficient<Pair>(d.onePoleMid),
                OnePoleCoefficient<Pair>(d.onePoleLow),  lanes::pair(h.onePoleL, h.onePoleR),
                lanes::pair(m.onePoleL, m.onePoleR),     lanes::pair(l.onePoleL, l.onePoleR)};
    }
    static void storeOnePoles(const OnePolePass<Pair>& p, Crossover& h, Crossover& m,
                              Crossover& l) {
        h.onePoleL = lanes::left(p.mH);
        h.onePoleR = lanes::right(p.mH);
        m.onePoleL = lanes::left(p.mM);
        m.onePoleR = lanes::right(p.mM);
        l.onePoleL = lanes::left(p.mL);
        l.onePoleR = lanes::right(p.mL);
    }

    // All four passes over w[0..n), in place. Pass p runs p frames behind
    // pass 1, so the four recurrences of one iteration are independent and
    // overlap in the processor; each frame still goes through the passes in
    // order. Returns whether the memories are marked finite (LaneOps.h).
    // prepareFrame(i) runs once per frame i, before the frame enters pass 1,
    // and may write w[i]: work of another stage, mostly on integers, that
    // fills the units this loop leaves idle.
    template <class PrepareFrame>
    static bool run(Pair* w, std::size_t n, const BandNetworkDesign& d, Crossover& high,
                    Crossover& mid, Crossover& low, PrepareFrame&& prepareFrame) {
        static_assert(kLeanFrames >= 3, "the stagger takes three frames to start");
        if (n < kLeanFrames) {
            for (std::size_t i = 0; i < n; ++i) prepareFrame(i);
            return runInOrder(w, n, d, high, mid, low);
        }
        const BandGainLanes<Pair> g(d.gains);
        SectionPass<Pair> p1 = loadPass(0, high, mid, low);
        SectionPass<Pair> p2 = loadPass(1, high, mid, low);
        SectionPass<Pair> p3 = loadPass(2, high, mid, low);
        OnePolePass<Pair> p4 = loadOnePoles(d, high, mid, low);
        // The first three frames start the stagger, the last three end it.
        prepareFrame(0);
        w[0] = p1.step(g, w[0]);
        prepareFrame(1);
        w[0] = p2.step(g, w[0]);
        w[1] = p1.step(g, w[1]);
        prepareFrame(2);
        w[0] = p3.step(g, w[0]);
        w[1] = p2.step(g, w[1]);
        w[2] = p1.step(g, w[2]);
        for (std::size_t i = 3; i < n; ++i) {
            prepareFrame(i);
            w[i - 3] = p4.step(g, w[i - 3]);
            w[i - 2] = p3.step(g, w[i - 2]);
            w[i - 1] = p2.step(g, w[i - 1]);
            w[i] = p1.step(g, w[i]);
        }
        w[n - 3] = p4.step(g, w[n - 3]);
        w[n - 2] = p3.step(g, w[n - 2]);
        w[n - 1] = p2.step(g, w[n - 1]);
        w[n - 2] = p4.step(g, w[n - 2]);
        w[n - 1] = p3.step(g, w[n - 1]);
        w[n - 1] = p4.step(g, w[n - 1]);
        return finish(p1, p2, p3, p4, high, mid, low);
    }

    // The four passes frame by frame, for short blocks.
    static bool runInOrder(Pair* w, std::size_t n, const BandNetworkDesign& d, Crossover& high,
                           Crossover& mid, Crossover& low) {
        const BandGainLanes<Pair> g(d.gains);
        SectionPass<Pair> p1 = loadPass(0, high, mid, low);
        SectionPass<Pair> p2 = loadPass(1, high, mid, low);
        SectionPass<Pair> p3 = loadPass(2, high, mid, low);
        OnePolePass<Pair> p4 = loadOnePoles(d, high, mid, low);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = p4.step(g, p3.step(g, p2.step(g, p1.step(g, w[i]))));
        return finish(p1, p2, p3, p4, high, mid, low);
    }

    // Writes the memories back; returns whether they are marked finite.
    static bool finish(const SectionPass<Pair>& p1, const SectionPass<Pair>& p2,
                       const SectionPass<Pair>& p3, const OnePolePass<Pair>& p4, Crossover& high,
                       Crossover& mid, Crossover& low) {
        storePass(p1, 0, high, mid, low);
        storePass(p2, 1, high, mid, low);
        storePass(p3, 2, high, mid, low);
        storeOnePoles(p4, high, mid, low);
        return lanes::markedFinite(p1.finiteMark() + p2.finiteMark() + p3.finiteMark() +
                                   p4.finiteMark());
    }
};

}  // namespace tandrel
