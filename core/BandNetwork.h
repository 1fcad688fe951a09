#pragma once
// Four-pass band network: each crossover's seventh-order lowpass is applied in
// four passes (section 0, 1, 2, then the one-pole), and after every pass the
// four bands are formed anew and summed with their gains.

#include <algorithm>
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

    // The three biquad sections of one pass, with their memories.
    struct Pass {
        Coefficients high, mid, low;
        Memory mh, mm, ml;
        Pass(const BiquadSection& h, const BiquadSection& m, const BiquadSection& l)
            : high(h), mid(m), low(l), mh(load(h)), mm(load(m)), ml(load(l)) {}
        Pair step(const Gains& g, Pair u) {
            const Pair yH = sectionStep(high, u, mh.s1, mh.s2);
            const Pair yM = sectionStep(mid, yH, mm.s1, mm.s2);
            const Pair yL = sectionStep(low, yM, ml.s1, ml.s2);
            return recombine(g, u, yH, yM, yL);
        }
        Pair finiteMark() const {
            return lanes::finiteMark(mh.s1, mh.s2, mm.s1, mm.s2, ml.s1, ml.s2);
        }
        void store(BiquadSection& h, BiquadSection& m, BiquadSection& l) const {
            BandNetworkLanes::store(mh, h);
            BandNetworkLanes::store(mm, m);
            BandNetworkLanes::store(ml, l);
        }
    };

    // The fourth pass, through the three one-poles.
    struct OnePolePass {
        Pair cH, keepH, cM, keepM, cL, keepL;
        Pair mH, mM, mL;
        OnePolePass(const BandNetworkDesign& d, const Crossover& h, const Crossover& m,
                    const Crossover& l)
            : cH(lanes::both(d.onePoleHigh)), keepH(lanes::both(1.0 - d.onePoleHigh)),
              cM(lanes::both(d.onePoleMid)), keepM(lanes::both(1.0 - d.onePoleMid)),
              cL(lanes::both(d.onePoleLow)), keepL(lanes::both(1.0 - d.onePoleLow)),
              mH(lanes::pair(h.onePoleL, h.onePoleR)), mM(lanes::pair(m.onePoleL, m.onePoleR)),
              mL(lanes::pair(l.onePoleL, l.onePoleR)) {}
        Pair step(const Gains& g, Pair u) {
            mH = keepH * u + cH * mH;
            mM = keepM * mH + cM * mM;
            mL = keepL * mM + cL * mL;
            return recombine(g, u, mH, mM, mL);
        }
        Pair finiteMark() const { return lanes::finiteMark(mH, mM, mL); }
        void store(Crossover& h, Crossover& m, Crossover& l) const {
            h.onePoleL = lanes::left(mH);
            h.onePoleR = lanes::right(mH);
            m.onePoleL = lanes::left(mM);
            m.onePoleR = lanes::right(mM);
            l.onePoleL = lanes::left(mL);
            l.onePoleR = lanes::right(mL);
        }
    };

    // Below this many frames a block takes the passes one frame at a time:
    // staggering them would cost more steps than it overlaps.
    static constexpr std::size_t kLeanFrames = 8;

    // All four passes over w[0..n), in place. Pass p runs p frames behind
    // pass 1, so the four recurrences of one iteration are independent and
    // overlap in the processor; each frame still goes through the passes in
    // order. Returns whether the memories are marked finite (StereoLanes.h).
    // alongside(i) runs once per frame i, before the frame enters pass 1, and
    // may prepare w[i]: work of another stage, mostly on integers, that fills
    // the units this loop leaves idle.
    template <class Alongside>
    static bool run(Pair* w, std::size_t n, const BandNetworkDesign& d, Crossover& high,
                    Crossover& mid, Crossover& low, Alongside&& alongside) {
        if (n < kLeanFrames) {
            for (std::size_t i = 0; i < n; ++i) alongside(i);
            return runInOrder(w, n, d, high, mid, low);
        }
        const Gains g(d.gains);
        Pass p1(high.sections[0], mid.sections[0], low.sections[0]);
        Pass p2(high.sections[1], mid.sections[1], low.sections[1]);
        Pass p3(high.sections[2], mid.sections[2], low.sections[2]);
        OnePolePass p4(d, high, mid, low);
        const auto frame = [&](std::size_t i) {
            if (i >= 3 && i - 3 < n) w[i - 3] = p4.step(g, w[i - 3]);
            if (i >= 2 && i - 2 < n) w[i - 2] = p3.step(g, w[i - 2]);
            if (i >= 1 && i - 1 < n) w[i - 1] = p2.step(g, w[i - 1]);
            if (i < n) w[i] = p1.step(g, w[i]);
        };
        std::size_t i = 0;
        for (; i < 3; ++i) {
            alongside(i);
            frame(i);
        }
        for (; i < n; ++i) {
            alongside(i);
            w[i - 3] = p4.step(g, w[i - 3]);
            w[i - 2] = p3.step(g, w[i - 2]);
            w[i - 1] = p2.step(g, w[i - 1]);
            w[i] = p1.step(g, w[i]);
        }
        for (; i < n + 3; ++i) frame(i);
        return finish(p1, p2, p3, p4, high, mid, low);
    }

    // One frame through the four passes with the memories left in the
    // crossovers: each is read where it is used and written back at once,
    // which for a single frame beats holding them all in registers, too many
    // to fit. Adds every memory written to sum, which stays finite only
    // while they all are.
    static Pair frameInPlace(const BandNetworkDesign& d, Crossover& high, Crossover& mid,
                             Crossover& low, Pair x, Pair& sum) {
        const Gains g(d.gains);
        const auto section = [&sum](BiquadSection& s, Pair v) {
            Memory m = load(s);
            const Pair y = sectionStep(Coefficients(s), v, m.s1, m.s2);
            store(m, s);
            sum = sum + m.s1 + m.s2;
            return y;
        };
        const auto onePole = [&sum](double c, Crossover& split, Pair v) {
            const Pair m = lanes::both(1.0 - c) * v +
                           lanes::both(c) * lanes::pair(split.onePoleL, split.onePoleR);
            split.onePoleL = lanes::left(m);
            split.onePoleR = lanes::right(m);
            sum = sum + m;
            return m;
        };
        // Unrolled, so the passes' loads and stores schedule across the frame.
#pragma GCC unroll 3
        for (int pass = 0; pass < 3; ++pass) {
            const Pair yH = section(high.sections[pass], x);
            const Pair yM = section(mid.sections[pass], yH);
            const Pair yL = section(low.sections[pass], yM);
            x = recombine(g, x, yH, yM, yL);
        }
        const Pair oH = onePole(d.onePoleHigh, high, x);
        const Pair oM = onePole(d.onePoleMid, mid, oH);
        const Pair oL = onePole(d.onePoleLow, low, oM);
        return recombine(g, x, oH, oM, oL);
    }

    // The four passes frame by frame, for short blocks.
    static bool runInOrder(Pair* w, std::size_t n, const BandNetworkDesign& d, Crossover& high,
                           Crossover& mid, Crossover& low) {
        const Gains g(d.gains);
        Pass p1(high.sections[0], mid.sections[0], low.sections[0]);
        Pass p2(high.sections[1], mid.sections[1], low.sections[1]);
        Pass p3(high.sections[2], mid.sections[2], low.sections[2]);
        OnePolePass p4(d, high, mid, low);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = p4.step(g, p3.step(g, p2.step(g, p1.step(g, w[i]))));
        return finish(p1, p2, p3, p4, high, mid, low);
    }

    // Writes the memories back; returns whether they are marked finite.
    static bool finish(const Pass& p1, const Pass& p2, const Pass& p3, const OnePolePass& p4,
                       Crossover& high, Crossover& mid, Crossover& low) {
        p1.store(high.sections[0], mid.sections[0], low.sections[0]);
        p2.store(high.sections[1], mid.sections[1], low.sections[1]);
        p3.store(high.sections[2], mid.sections[2], low.sections[2]);
        p4.store(high, mid, low);
        return lanes::markedFinite(p1.finiteMark() + p2.finiteMark() + p3.finiteMark() +
                                   p4.finiteMark());
    }
};

// On AVX2 processors the first two passes share one 256-bit register: pass 1
// on frame i in the low pair, pass 2 on frame i - kLag in the high pair, fed by
// pass 1's result from kLag iterations before. The lag keeps pass 1's
// frame-long chain of operations off the loop's critical path. Passes 3 and 4
// follow on pairs, each in a loop of its own.
struct BandNetworkWide {
    using Pair = lanes::Pair;
    using Quad = lanes::Quad;
    using Narrow = BandNetworkLanes;

    struct Coefficients {
        Quad a0, a1, a2, b1, b2;
        TANDREL_AVX2 Coefficients(const BiquadSection& p1, const BiquadSection& p2)
            : a0(lanes::quad(p1.a0, p2.a0)), a1(lanes::quad(p1.a1, p2.a1)),
              a2(lanes::quad(p1.a2, p2.a2)), b1(lanes::quad(p1.b1, p2.b1)),
              b2(lanes::quad(p1.b2, p2.b2)) {}
    };

    struct Memory {
        Quad s1, s2;
    };

    struct Gains {
        Quad high, hMid, lMid, bass;
        TANDREL_AVX2 explicit Gains(const BandGains& g)
            : high(lanes::both4(g.high)), hMid(lanes::both4(g.hMid)), lMid(lanes::both4(g.lMid)),
              bass(lanes::both4(g.bass)) {}
    };

    TANDREL_AVX2 static Memory load(const BiquadSection& p1, const BiquadSection& p2) {
        const Narrow::Memory a = Narrow::load(p1), b = Narrow::load(p2);
        return {lanes::quad(a.s1, b.s1), lanes::quad(a.s2, b.s2)};
    }
    TANDREL_AVX2 static void store(const Memory& m, BiquadSection& p1, BiquadSection& p2) {
        Narrow::store({lanes::lowPair(m.s1), lanes::lowPair(m.s2)}, p1);
        Narrow::store({lanes::highPair(m.s1), lanes::highPair(m.s2)}, p2);
    }

    TANDREL_AVX2 static Quad sectionStep(const Coefficients& c, Quad v, Quad& s1, Quad& s2) {
        const Quad y = v * c.a0 + s1;
        s1 = (v * c.a1 - y * c.b1) + s2;
        s2 = v * c.a2 - y * c.b2;
        return y;
    }

    TANDREL_AVX2 static Quad recombine(const Gains& g, Quad u, Quad yH, Quad yM, Quad yL) {
        return (((yM - yL) * g.lMid + yL * g.bass) + (yH - yM) * g.hMid) + (u - yH) * g.high;
    }

    struct FirstPasses {
        Coefficients high, mid, low;
        Memory mh, mm, ml;

        TANDREL_AVX2 FirstPasses(const Crossover& h, const Crossover& m, const Crossover& l)
            : high(h.sections[0], h.sections[1]), mid(m.sections[0], m.sections[1]),
              low(l.sections[0], l.sections[1]), mh(load(h.sections[0], h.sections[1])),
              mm(load(m.sections[0], m.sections[1])), ml(load(l.sections[0], l.sections[1])) {}

        TANDREL_AVX2 Quad step(const Gains& g, Quad u) {
            const Quad yH = sectionStep(high, u, mh.s1, mh.s2);
            const Quad yM = sectionStep(mid, yH, mm.s1, mm.s2);
            const Quad yL = sectionStep(low, yM, ml.s1, ml.s2);
            return recombine(g, u, yH, yM, yL);
        }

        TANDREL_AVX2 Pair finiteMark() const {
            return lanes::finiteMark(mh.s1, mh.s2, mm.s1, mm.s2, ml.s1, ml.s2);
        }

        TANDREL_AVX2 void store(Crossover& h, Crossover& m, Crossover& l) const {
            BandNetworkWide::store(mh, h.sections[0], h.sections[1]);
            BandNetworkWide::store(mm, m.sections[0], m.sections[1]);
            BandNetworkWide::store(ml, l.sections[0], l.sections[1]);
        }
    };

    // BandNetworkLanes::frameInPlace with each channel's value in two lanes
    // of a 256-bit register: left, left, right, right, the order of a
    // section's memories s1L s2L s1R s2R. A section's two memory updates are
    // then one 256-bit step, on its coefficient pairs a1 a2 and b1 b2 read as
    // they lie. Per lane the operations are still exactly those of
    // BandNetwork.
    TANDREL_AVX2 static Pair frameInPlace(const BandNetworkDesign& d, Crossover& high,
                                          Crossover& mid, Crossover& low, Pair x, Pair& sum) {
        static_assert(offsetof(BiquadSection, s2L) == offsetof(BiquadSection, s1L) + 8 &&
                          offsetof(BiquadSection, s1R) == offsetof(BiquadSection, s1L) + 16 &&
                          offsetof(BiquadSection, s2R) == offsetof(BiquadSection, s1L) + 24 &&
                          offsetof(BiquadSection, a2) == offsetof(BiquadSection, a1) + 8 &&
                          offsetof(BiquadSection, b2) == offsetof(BiquadSection, b1) + 8 &&
                          offsetof(Crossover, onePoleR) == offsetof(Crossover, onePoleL) + 8,
                      "memories and coefficient pairs lie in consecutive doubles");
        const Gains g(d.gains);
        Quad sectionSum = _mm256_setzero_pd();
        const auto section = [&sectionSum](BiquadSection& s, Quad v) TANDREL_AVX2 {
            const Quad m = _mm256_loadu_pd(&s.s1L);
            const Quad y = v * _mm256_broadcast_sd(&s.a0) + _mm256_movedup_pd(m);
            const Quad a12 = _mm256_loadu2_m128d(&s.a1, &s.a1);
            const Quad b12 = _mm256_loadu2_m128d(&s.b1, &s.b1);
            const Quad t = v * a12 - y * b12;
            // s1 = t1 + s2 and s2 = t2, for each channel.
            const Quad written = _mm256_blend_pd(t + _mm256_permute_pd(m, 0x5), t, 0xA);
            _mm256_storeu_pd(&s.s1L, written);
            sectionSum = sectionSum + written;
            return y;
        };
        const auto onePole = [&sum](double c, Crossover& split, Quad v) TANDREL_AVX2 {
            const Quad m = twice(_mm_loadu_pd(&split.onePoleL));
            const Quad out = lanes::both4(1.0 - c) * v + lanes::both4(c) * m;
            const Pair written = once(out);
            _mm_storeu_pd(&split.onePoleL, written);
            sum = sum + written;
            return out;
        };
        Quad v = twice(x);
        // Unrolled, so the passes' loads and stores schedule across the frame.
#pragma GCC unroll 3
        for (int pass = 0; pass < 3; ++pass) {
            const Quad yH = section(high.sections[pass], v);
            const Quad yM = section(mid.sections[pass], yH);
            const Quad yL = section(low.sections[pass], yM);
            v = recombine(g, v, yH, yM, yL);
        }
        const Quad oH = onePole(d.onePoleHigh, high, v);
        const Quad oM = onePole(d.onePoleMid, mid, oH);
        const Quad oL = onePole(d.onePoleLow, low, oM);
        sum = sum + (lanes::lowPair(sectionSum) + lanes::highPair(sectionSum));
        return once(recombine(g, v, oH, oM, oL));
    }

    // A pair as left, left, right, right, and back.
    TANDREL_AVX2 static Quad twice(Pair p) {
        return _mm256_permute4x64_pd(_mm256_castpd128_pd256(p), 0x50);
    }
    TANDREL_AVX2 static Pair once(Quad q) {
        return lanes::lowPair(_mm256_permute4x64_pd(q, 0x08));
    }

    static constexpr std::size_t kLag = 4;

    // As BandNetworkLanes::run; alongside(i) runs within the loop of passes
    // 1 and 2.
    template <class Alongside>
    TANDREL_AVX2 static bool run(Pair* w, std::size_t n, const BandNetworkDesign& d,
                                 Crossover& high, Crossover& mid, Crossover& low,
                                 Alongside&& alongside) {
        if (n < Narrow::kLeanFrames) {
            for (std::size_t i = 0; i < n; ++i) alongside(i);
            return Narrow::runInOrder(w, n, d, high, mid, low);
        }
        const Gains g4(d.gains);
        const Narrow::Gains g(d.gains);
        Pair firstPass[kLag];  // pass 1's results, by frame modulo kLag

        // Passes 1 and 2 in one loop, then pass 3 and pass 4 each in a loop
        // of its own, so each loop's filter memories stay in registers and
        // its one short recurrence sets its pace. Pass 1 runs alone on the
        // first kLag frames and pass 2 alone on the last kLag, on pairs, so
        // no half of a 256-bit step goes to waste.
        static_assert(Narrow::kLeanFrames >= kLag, "the staggered loops need kLag frames");
        for (std::size_t i = 0; i < kLag; ++i) alongside(i);
        Narrow::Pass first(high.sections[0], mid.sections[0], low.sections[0]);
        for (std::size_t i = 0; i < kLag; ++i) firstPass[i] = first.step(g, w[i]);
        first.store(high.sections[0], mid.sections[0], low.sections[0]);

        FirstPasses p12(high, mid, low);
        for (std::size_t i = kLag; i < n; ++i) {
            alongside(i);
            const Quad out = p12.step(g4, lanes::quad(w[i], firstPass[i % kLag]));
            firstPass[i % kLag] = lanes::lowPair(out);
            w[i - kLag] = lanes::highPair(out);
        }
        p12.store(high, mid, low);

        Narrow::Pass second(high.sections[1], mid.sections[1], low.sections[1]);
        for (std::size_t i = n - kLag; i < n; ++i) w[i] = second.step(g, firstPass[i % kLag]);
        second.store(high.sections[1], mid.sections[1], low.sections[1]);

        Narrow::Pass p3(high.sections[2], mid.sections[2], low.sections[2]);
        Narrow::OnePolePass p4(d, high, mid, low);
        for (std::size_t i = 0; i < n; ++i) w[i] = p3.step(g, w[i]);
        for (std::size_t i = 0; i < n; ++i) w[i] = p4.step(g, w[i]);

        p3.store(high.sections[2], mid.sections[2], low.sections[2]);
        p4.store(high, mid, low);
        return lanes::markedFinite(p12.finiteMark() + second.finiteMark() + p3.finiteMark() +
                                   p4.finiteMark());
    }
};

}  // namespace tandrel
