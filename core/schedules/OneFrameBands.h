#pragma once
// The band network's schedules for a block of one frame. The memories stay
// in the crossovers: each is read where it is used and written back at once,
// which for a single frame beats holding them all in registers, too many to
// fit. Both add every memory written to sum, which stays finite only while
// they all are.

#include "core/schedules/StaggeredBandPasses.h"
#include "core/stages/BandNetwork.h"
#include "core/stages/StripState.h"

namespace tandrel {

// One frame through the three splits: the section passes, each recombined,
// then the one-pole steps, with section(s, v) and onePole(c, split, v) the
// schedule's own steps on the memories where they lie.
template <class V, class Section, class OnePole>
TANDREL_LANE_FORMULA V walkSplits(const BandGainLanes<V>& g, const BandNetworkDesign& d,
                                  Crossover& high, Crossover& mid, Crossover& low, V x,
                                  Section& section, OnePole& onePole) {
    // Unrolled, so the passes' loads and stores schedule across the frame.
#pragma GCC unroll 3
    for (int pass = 0; pass < 3; ++pass) {
        const V yH = section(high.sections[pass], x);
        const V yM = section(mid.sections[pass], yH);
        const V yL = section(low.sections[pass], yM);
        x = recombine(g, x, yH, yM, yL);
    }
    const V oH = onePole(d.onePoleHigh, high, x);
    const V oM = onePole(d.onePoleMid, mid, oH);
    const V oL = onePole(d.onePoleLow, low, oM);
    return recombine(g, x, oH, oM, oL);
}

// Both channels as a stereo pair (SSE2, or NEON on 64-bit ARM).
struct OneFrameBandsInPairs {
    using Pair = lanes::Pair;

    static Pair run(const BandNetworkDesign& d, Crossover& high, Crossover& mid, Crossover& low,
                    Pair x, Pair& sum) {
        const BandGainLanes<Pair> g(d.gains);
        const auto section = [&sum](BiquadSection& s, Pair v) {
            SectionMemory<Pair> m = StaggeredBandPasses::load(s);
            const Pair y = sectionStep(SectionCoefficients<Pair>(s), v, m.s1, m.s2);
            StaggeredBandPasses::store(m, s);
            sum = sum + m.s1 + m.s2;
            return y;
        };
        const auto onePole = [&sum](double c, Crossover& split, Pair v) {
            Pair m = lanes::pair(split.onePoleL, split.onePoleR);
            onePoleStep(OnePoleCoefficient<Pair>(c), v, m);
            split.onePoleL = lanes::left(m);
            split.onePoleR = lanes::right(m);
            sum = sum + m;
            return m;
        };
        return walkSplits(g, d, high, mid, low, x, section, onePole);
    }
};

#if TANDREL_X86

// Each channel in two lanes of a 256-bit register (AVX2): left, left, right,
// right, the order of a section's memories s1L s2L s1R s2R (StripState.h).
// A section's two memory updates are then one 256-bit step on its
// coefficient pairs a1 a2 and b1 b2, read as they lie: the first lane of
// each channel gets the first memory's term plus the second memory, the
// second lane the second memory's term.
struct OneFrameBandsDoubled {
    using Pair = lanes::Pair;
    using Quad = lanes::Quad;

    // A pair as left, left, right, right, and back.
    TANDREL_AVX2 static Quad eachChannelTwice(Pair p) {
        return {_mm256_permute4x64_pd(_mm256_castpd128_pd256(p), 0x50)};
    }
    TANDREL_AVX2 static Pair eachChannelOnce(Quad q) {
        return lanes::lowPair(Quad{_mm256_permute4x64_pd(q, 0x08)});
    }

    TANDREL_AVX2 static Pair run(const BandNetworkDesign& d, Crossover& high, Crossover& mid,
                                 Crossover& low, Pair x, Pair& sum) {
        const BandGainLanes<Quad> g(d.gains);
        Quad sectionSum{_mm256_setzero_pd()};
        const auto section = [&sectionSum](BiquadSection& s, Quad v) TANDREL_AVX2 {
            const Quad m{_mm256_loadu_pd(&s.s1L)};
            const Quad y =
                sectionOutput(v, Quad{_mm256_broadcast_sd(&s.a0)}, Quad{_mm256_movedup_pd(m)});
            const Quad terms = sectionTerm(v, Quad{_mm256_loadu2_m128d(&s.a1, &s.a1)}, y,
                                           Quad{_mm256_loadu2_m128d(&s.b1, &s.b1)});
            // s1 = term1 + s2 and s2 = term2, for each channel.
            const Quad written{
                _mm256_blend_pd(terms + Quad{_mm256_permute_pd(m, 0x5)}, terms, 0xA)};
            _mm256_storeu_pd(&s.s1L, written);
            sectionSum = sectionSum + written;
            return y;
        };
        const auto onePole = [&sum](double c, Crossover& split, Quad v) TANDREL_AVX2 {
            Quad m = eachChannelTwice(_mm_loadu_pd(&split.onePoleL));
            onePoleStep(OnePoleCoefficient<Quad>(c), v, m);
            const Pair written = eachChannelOnce(m);
            _mm_storeu_pd(&split.onePoleL, written);
            sum = sum + written;
            return m;
        };
        const Quad y = walkSplits(g, d, high, mid, low, eachChannelTwice(x), section, onePole);
        sum = sum + (lanes::lowPair(sectionSum) + lanes::highPair(sectionSum));
        return eachChannelOnce(y);
    }
};

#endif

}  // namespace tandrel
