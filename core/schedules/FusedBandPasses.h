#pragma once
// The band network's schedule on AVX2: the first two passes share one
// 256-bit register, pass 1 on frame i in the low pair and pass 2 on frame
// i - kLag in the high pair, fed by pass 1's result from kLag iterations
// before. The lag keeps pass 1's frame-long chain of operations off the
// loop's critical path. Passes 3 and 4 follow on pairs, each in a loop of
// its own, so each loop's memories stay in registers and its one short
// recurrence sets its pace.

#include <cstddef>

#include "core/schedules/ShortBlocks.h"
#include "core/schedules/StaggeredBandPasses.h"
#include "core/stages/BandNetwork.h"

#if TANDREL_X86

namespace tandrel {

struct FusedBandPasses {
    using Pair = lanes::Pair;
    using Quad = lanes::Quad;
    using PairPasses = StaggeredBandPasses;

    // Passes 1 and 2 of the three crossovers: pass 1's sections in the low
    // pair of each register, pass 2's in the high pair.
    TANDREL_AVX2 static SectionPass<Quad> loadFirstTwoPasses(const Crossover& h, const Crossover& m,
                                                             const Crossover& l) {
        return {coefficients(h), coefficients(m), coefficients(l), load(h), load(m), load(l)};
    }
    TANDREL_AVX2 static void storeFirstTwoPasses(const SectionPass<Quad>& p, Crossover& h,
                                                 Crossover& m, Crossover& l) {
        store(p.mh, h);
        store(p.mm, m);
        store(p.ml, l);
    }

    static constexpr std::size_t kLag = 4;
    static_assert(kLeanFrames >= kLag, "the staggered loops need kLag frames");

    // As StaggeredBandPasses::run; prepareFrame(i) runs within the loop of
    // passes 1 and 2.
    template <class PrepareFrame>
    TANDREL_AVX2 static bool run(Pair* w, std::size_t n, const BandNetworkDesign& d,
                                 Crossover& high, Crossover& mid, Crossover& low,
                                 PrepareFrame&& prepareFrame) {
        if (n < kLeanFrames) {
            for (std::size_t i = 0; i < n; ++i) prepareFrame(i);
            return PairPasses::runInOrder(w, n, d, high, mid, low);
        }
        const BandGainLanes<Quad> g4(d.gains);
        const BandGainLanes<Pair> g(d.gains);
        Pair firstPass[kLag];  // pass 1's results, by frame modulo kLag

        // Pass 1 runs alone on the first kLag frames and pass 2 alone on the
        // last kLag, on pairs, so no half of a 256-bit step goes to waste.
        for (std::size_t i = 0; i < kLag; ++i) prepareFrame(i);
        SectionPass<Pair> first = PairPasses::loadPass(0, high, mid, low);
        for (std::size_t i = 0; i < kLag; ++i) firstPass[i] = first.step(g, w[i]);
        PairPasses::storePass(first, 0, high, mid, low);

        SectionPass<Quad> passes1And2 = loadFirstTwoPasses(high, mid, low);
        for (std::size_t i = kLag; i < n; ++i) {
            prepareFrame(i);
            const Quad out = passes1And2.step(g4, lanes::quad(w[i], firstPass[i % kLag]));
            firstPass[i % kLag] = lanes::lowPair(out);
            w[i - kLag] = lanes::highPair(out);
        }
        storeFirstTwoPasses(passes1And2, high, mid, low);

        SectionPass<Pair> second = PairPasses::loadPass(1, high, mid, low);
        for (std::size_t i = n - kLag; i < n; ++i) w[i] = second.step(g, firstPass[i % kLag]);
        PairPasses::storePass(second, 1, high, mid, low);

        SectionPass<Pair> p3 = PairPasses::loadPass(2, high, mid, low);
        OnePolePass<Pair> p4 = PairPasses::loadOnePoles(d, high, mid, low);
        for (std::size_t i = 0; i < n; ++i) w[i] = p3.step(g, w[i]);
        for (std::size_t i = 0; i < n; ++i) w[i] = p4.step(g, w[i]);

        PairPasses::storePass(p3, 2, high, mid, low);
        PairPasses::storeOnePoles(p4, high, mid, low);
        return lanes::markedFinite(passes1And2.finiteMark() + second.finiteMark() +
                                   p3.finiteMark() + p4.finiteMark());
    }

private:
    TANDREL_AVX2 static SectionCoefficients<Quad> coefficients(const Crossover& c) {
        const BiquadSection &p1 = c.sections[0], &p2 = c.sections[1];
        return {lanes::quad(p1.a0, p2.a0), lanes::quad(p1.a1, p2.a1), lanes::quad(p1.a2, p2.a2),
                lanes::quad(p1.b1, p2.b1), lanes::quad(p1.b2, p2.b2)};
    }
    TANDREL_AVX2 static SectionMemory<Quad> load(const Crossover& c) {
        const SectionMemory<Pair> a = PairPasses::load(c.sections[0]);
        const SectionMemory<Pair> b = PairPasses::load(c.sections[1]);
        return {lanes::quad(a.s1, b.s1), lanes::quad(a.s2, b.s2)};
    }
    TANDREL_AVX2 static void store(const SectionMemory<Quad>& m, Crossover& c) {
        PairPasses::store({lanes::lowPair(m.s1), lanes::lowPair(m.s2)}, c.sections[0]);
        PairPasses::store({lanes::highPair(m.s1), lanes::highPair(m.s2)}, c.sections[1]);
    }
};

}  // namespace tandrel

#endif
