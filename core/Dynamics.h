#pragma once
// Threshold dynamics: makeup gain, two block-averaging windows of the sample
// magnitude per channel, quadratic smoothing of their last three averages, and
// a gain reduction blended from both levels. Steered by Thresh alone.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/StereoLanes.h"

namespace tandrel {

// One averaging window's per-block timing.
struct WindowDesign {
    std::int32_t length;  // samples, 1..99999
    double step;          // phase increment and weight of each magnitude
    double end;           // the window rolls over when its phase passes this

    static WindowDesign make(double t, double exponent, double rateScale) {
        double x = std::pow(t, exponent) / rateScale;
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
        d.depth = std::pow(t, 6.0) * 8.0;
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

    bool isFinite() const {
        double mark = slowSumL * 0.0 + slowSumR * 0.0 + fastSumL * 0.0 + fastSumR * 0.0;
        for (int i = 0; i < 3; ++i)
            mark += slowHistL[i] * 0.0 + slowHistR[i] * 0.0 + fastHistL[i] * 0.0 +
                    fastHistR[i] * 0.0;
        return mark == 0.0;  // x * 0 is not a number for an x that is not finite
    }
};

struct Dynamics {
    // Adds both magnitudes to a window and rolls it over once its phase passes the end.
    static void advanceWindow(const WindowDesign& w, double& phase, double (&histL)[3],
                              double& sumL, double (&histR)[3], double& sumR, double aL,
                              double aR) {
        phase = phase + w.step;
        sumL = sumL + aL * w.step;
        sumR = sumR + aR * w.step;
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

    // Mean of the quadratic Bezier point at u over the three averages and the middle one.
    static double smoothed(const double (&h)[3], double u) {
        return 0.5 * (((1.0 - u) * (1.0 - u) * h[2] + 2.0 * (1.0 - u) * u * h[1]) +
                          u * u * h[0] + h[1]);
    }

    static double reduce(double sample, double slowLevel, double fastLevel, double depth) {
        const double m = std::fmax(fastLevel, slowLevel);
        const double norm = m > 0.0 ? 1.0 / m : 0.0;
        if (depth > 0.0) {
            const double p = (slowLevel * norm - fastLevel * norm + 1.0) * 0.5;
            const double level = (1.0 - p) * fastLevel + p * slowLevel;
            const double r = std::fmin(level * depth, 1.0);
            sample = sample * (1.0 - r);
        }
        return sample;
    }

    static void step(DynamicsState& s, const DynamicsDesign& d, double& sampleL,
                     double& sampleR) {
        if (d.depth > 0.0) {
            const double g = d.depth * 0.5 + 1.0;
            sampleL = sampleL * g;
            sampleR = sampleR * g;
        }
        const double aL = std::fabs(sampleL);
        const double aR = std::fabs(sampleR);
        advanceWindow(d.slow, s.slowPhase, s.slowHistL, s.slowSumL, s.slowHistR, s.slowSumR, aL,
                      aR);
        advanceWindow(d.fast, s.fastPhase, s.fastHistL, s.fastSumL, s.fastHistR, s.fastSumR, aL,
                      aR);
        sampleL = reduce(sampleL, smoothed(s.slowHistL, s.slowPhase),
                         smoothed(s.fastHistL, s.fastPhase), d.depth);
        sampleR = reduce(sampleR, smoothed(s.slowHistR, s.slowPhase),
                         smoothed(s.fastHistR, s.fastPhase), d.depth);
    }
};

// The dynamics on both channels at once; the phases are shared, so a window's
// rollover is one branch for both lanes. Per lane the operations are exactly
// those of Dynamics.
struct DynamicsLanes {
    using Pair = lanes::Pair;

    struct Window {
        Pair hist[3];
        Pair sum;
        double phase;

        void advance(const WindowDesign& w, Pair step, Pair magnitude) {
            phase = phase + w.step;
            sum = sum + magnitude * step;
            if (phase > w.end) {
                phase = 0.0;
                hist[2] = hist[1];
                hist[1] = hist[0];
                hist[0] = sum;
                sum = _mm_setzero_pd();
            }
        }

        Pair smoothed() const {
            const double u = phase;
            const Pair oldest = lanes::both((1.0 - u) * (1.0 - u));
            const Pair middle = lanes::both(2.0 * (1.0 - u) * u);
            const Pair newest = lanes::both(u * u);
            return lanes::both(0.5) *
                   (((oldest * hist[2] + middle * hist[1]) + newest * hist[0]) + hist[1]);
        }
    };

    Window slow, fast;

    static Window loadWindow(const double (&histL)[3], double sumL, const double (&histR)[3],
                             double sumR, double phase) {
        return {{lanes::pair(histL[0], histR[0]), lanes::pair(histL[1], histR[1]),
                 lanes::pair(histL[2], histR[2])},
                lanes::pair(sumL, sumR),
                phase};
    }
    static void storeWindow(const Window& w, double (&histL)[3], double& sumL,
                            double (&histR)[3], double& sumR, double& phase) {
        for (int i = 0; i < 3; ++i) {
            histL[i] = lanes::left(w.hist[i]);
            histR[i] = lanes::right(w.hist[i]);
        }
        sumL = lanes::left(w.sum);
        sumR = lanes::right(w.sum);
        phase = w.phase;
    }

    explicit DynamicsLanes(const DynamicsState& s)
        : slow(loadWindow(s.slowHistL, s.slowSumL, s.slowHistR, s.slowSumR, s.slowPhase)),
          fast(loadWindow(s.fastHistL, s.fastSumL, s.fastHistR, s.fastSumR, s.fastPhase)) {}

    bool markedFinite() const {
        return lanes::markedFinite(lanes::finiteMark(slow.hist[0], slow.hist[1], slow.hist[2],
                                                     slow.sum, fast.hist[0], fast.hist[1],
                                                     fast.hist[2], fast.sum));
    }

    void store(DynamicsState& s) const {
        storeWindow(slow, s.slowHistL, s.slowSumL, s.slowHistR, s.slowSumR, s.slowPhase);
        storeWindow(fast, s.fastHistL, s.fastSumL, s.fastHistR, s.fastSumR, s.fastPhase);
    }

    static Pair reduce(Pair sample, Pair slowLevel, Pair fastLevel, Pair depth) {
        const Pair one = lanes::both(1.0);
        const Pair m = lanes::fmax(fastLevel, slowLevel);
        const Pair norm = _mm_and_pd(lanes::greater(m, _mm_setzero_pd()), one / m);
        const Pair p = (slowLevel * norm - fastLevel * norm + one) * lanes::both(0.5);
        const Pair level = (one - p) * fastLevel + p * slowLevel;
        const Pair r = lanes::fminNumber(level * depth, one);
        return sample * (one - r);
    }

    // A block's constants of the step, in locals, so nothing goes through
    // memory that might alias the samples.
    struct Block {
        DynamicsDesign d;
        Pair slowStep, fastStep, makeup, depth;
        bool active;
        explicit Block(const DynamicsDesign& design)
            : d(design), slowStep(lanes::both(d.slow.step)), fastStep(lanes::both(d.fast.step)),
              makeup(lanes::both(d.depth * 0.5 + 1.0)), depth(lanes::both(d.depth)),
              active(d.depth > 0.0) {}
    };

    // Makeup on x, then x's magnitude into both windows.
    void advance(Pair& x, const Block& b) {
        if (b.active) x = x * b.makeup;
        const Pair a = lanes::abs(x);
        slow.advance(b.d.slow, b.slowStep, a);
        fast.advance(b.d.fast, b.fastStep, a);
    }

    // One frame's makeup and reduction. With no depth the reduction leaves
    // the sample as it is.
    Pair frame(Pair x, const Block& b) {
        advance(x, b);
        if (b.active) x = reduce(x, slow.smoothed(), fast.smoothed(), b.depth);
        return x;
    }

    // Frames per run of the window loop: its levels wait in a buffer this long.
    static constexpr std::size_t kLevelFrames = 64;

    // Makeup and gain reduction over w[0..n), in place, the windows in a local copy.
    void run(lanes::Pair* w, std::size_t n, const DynamicsDesign& design) {
        const Block b(design);
        DynamicsLanes windows = *this;
        // The windows' recurrences in one loop, the reduction, which depends
        // on nothing but its own frame, in a second over the buffered levels.
        Pair slowLevels[kLevelFrames], fastLevels[kLevelFrames];
        for (std::size_t start = 0; start < n; start += kLevelFrames) {
            const std::size_t m = std::min(kLevelFrames, n - start);
            Pair* x = w + start;
            for (std::size_t i = 0; i < m; ++i) {
                windows.advance(x[i], b);
                if (b.active) {
                    slowLevels[i] = windows.slow.smoothed();
                    fastLevels[i] = windows.fast.smoothed();
                }
            }
            if (b.active)
                for (std::size_t i = 0; i < m; ++i)
                    x[i] = reduce(x[i], slowLevels[i], fastLevels[i], b.depth);
        }
        *this = windows;
    }
};

// On AVX2 processors the two windows share 256-bit registers: the long
// window's pair in the low lanes, the short window's in the high lanes, each
// phase in both lanes of its half, so the smoothing weights need no shuffles.
// Per lane the operations are exactly those of Dynamics.
struct DynamicsWide {
    using Pair = lanes::Pair;
    using Quad = lanes::Quad;

    Quad hist[3];  // newest first
    Quad sum;
    Quad phase;    // long window twice, short window twice

    // Each channel's three averages and running sum lie in four consecutive
    // doubles of the state, so the registers load and store as the rows and
    // columns of a 4 x 4 transposition.
    using S = DynamicsState;
    static_assert(offsetof(S, slowSumL) == offsetof(S, slowHistL) + 24 &&
                      offsetof(S, slowHistR) == offsetof(S, slowHistL) + 32 &&
                      offsetof(S, slowSumR) == offsetof(S, slowHistR) + 24 &&
                      offsetof(S, fastSumL) == offsetof(S, fastHistL) + 24 &&
                      offsetof(S, fastHistR) == offsetof(S, fastHistL) + 32 &&
                      offsetof(S, fastSumR) == offsetof(S, fastHistR) + 24,
                  "a channel's window values lie in four consecutive doubles");

    // Rows a, b, c, d to columns: out[i] holds element i of each row.
    TANDREL_AVX2 static void transpose(Quad a, Quad b, Quad c, Quad d, Quad (&out)[4]) {
        const Quad ab02 = _mm256_unpacklo_pd(a, b), ab13 = _mm256_unpackhi_pd(a, b);
        const Quad cd02 = _mm256_unpacklo_pd(c, d), cd13 = _mm256_unpackhi_pd(c, d);
        out[0] = _mm256_permute2f128_pd(ab02, cd02, 0x20);
        out[1] = _mm256_permute2f128_pd(ab13, cd13, 0x20);
        out[2] = _mm256_permute2f128_pd(ab02, cd02, 0x31);
        out[3] = _mm256_permute2f128_pd(ab13, cd13, 0x31);
    }

    TANDREL_AVX2 explicit DynamicsWide(const DynamicsState& s)
        : phase(lanes::quad(s.slowPhase, s.fastPhase)) {
        Quad columns[4];
        transpose(_mm256_loadu_pd(s.slowHistL), _mm256_loadu_pd(s.slowHistR),
                  _mm256_loadu_pd(s.fastHistL), _mm256_loadu_pd(s.fastHistR), columns);
        hist[0] = columns[0];
        hist[1] = columns[1];
        hist[2] = columns[2];
        sum = columns[3];
    }

    TANDREL_AVX2 void store(DynamicsState& s) const {
        Quad rows[4];
        transpose(hist[0], hist[1], hist[2], sum, rows);
        _mm256_storeu_pd(s.slowHistL, rows[0]);
        _mm256_storeu_pd(s.slowHistR, rows[1]);
        _mm256_storeu_pd(s.fastHistL, rows[2]);
        _mm256_storeu_pd(s.fastHistR, rows[3]);
        s.slowPhase = lanes::left(lanes::lowPair(phase));
        s.fastPhase = lanes::left(lanes::highPair(phase));
    }

    TANDREL_AVX2 bool markedFinite() const {
        return lanes::markedFinite(lanes::finiteMark(hist[0], hist[1], hist[2], sum));
    }

    // One window's rollover; Lanes selects its half of each register.
    template <int Lanes>
    TANDREL_AVX2 void rollOver() {
        hist[2] = _mm256_blend_pd(hist[2], hist[1], Lanes);
        hist[1] = _mm256_blend_pd(hist[1], hist[0], Lanes);
        hist[0] = _mm256_blend_pd(hist[0], sum, Lanes);
        sum = _mm256_blend_pd(sum, _mm256_setzero_pd(), Lanes);
    }

    // DynamicsLanes::reduce on two frames at once.
    TANDREL_AVX2 static Quad reduce(Quad sample, Quad slowLevel, Quad fastLevel, Quad depth) {
        const Quad one = lanes::both4(1.0);
        const Quad zero = _mm256_setzero_pd();
        // The standard fmax: maxpd yields its second operand where the first is NaN.
        const Quad m = _mm256_blendv_pd(_mm256_max_pd(fastLevel, slowLevel), fastLevel,
                                        _mm256_cmp_pd(slowLevel, slowLevel, _CMP_UNORD_Q));
        const Quad norm = _mm256_and_pd(_mm256_cmp_pd(m, zero, _CMP_GT_OQ), one / m);
        const Quad p = (slowLevel * norm - fastLevel * norm + one) * lanes::both4(0.5);
        const Quad level = (one - p) * fastLevel + p * slowLevel;
        const Quad r = _mm256_min_pd(level * depth, one);  // minpd yields 1 where level * depth is NaN
        return sample * (one - r);
    }

    // A block's constants of the step, in locals, so nothing goes through
    // memory that might alias the samples.
    struct Block {
        Quad step, end;
        Pair makeup, depth;
        Quad depth4;
        bool active;
        TANDREL_AVX2 explicit Block(const DynamicsDesign& d)
            : step(lanes::quad(d.slow.step, d.fast.step)), end(lanes::quad(d.slow.end, d.fast.end)),
              makeup(lanes::both(d.depth * 0.5 + 1.0)), depth(lanes::both(d.depth)),
              depth4(lanes::both4(d.depth)), active(d.depth > 0.0) {}
    };

    // Makeup on x, then x's magnitude into both windows; returns the frame's
    // two smoothed levels when there is a reduction to apply.
    TANDREL_AVX2 Quad advance(Pair& x, const Block& b) {
        if (b.active) x = x * b.makeup;
        const Pair a = lanes::abs(x);
        phase = phase + b.step;
        sum = sum + lanes::quad(a, a) * b.step;
        const Quad over = _mm256_cmp_pd(phase, b.end, _CMP_GT_OQ);
        const int rolled = _mm256_movemask_pd(over);
        if (rolled) {
            if (rolled & 1) rollOver<0x3>();
            if (rolled & 4) rollOver<0xC>();
            phase = _mm256_andnot_pd(over, phase);
        }
        Quad level = _mm256_setzero_pd();
        if (b.active) {
            const Quad u = phase;
            const Quad rest = lanes::both4(1.0) - u;
            const Quad oldest = rest * rest;
            const Quad middle = lanes::both4(2.0) * rest * u;
            const Quad newest = u * u;
            level = lanes::both4(0.5) * (((oldest * hist[2] + middle * hist[1]) + newest * hist[0]) +
                                         hist[1]);
        }
        return level;
    }

    // With no depth the reduction leaves the sample as it is.
    TANDREL_AVX2 static Pair reduceOne(Pair x, Quad level, const Block& b) {
        if (!b.active) return x;
        return DynamicsLanes::reduce(x, lanes::lowPair(level), lanes::highPair(level), b.depth);
    }

    // One frame's makeup and reduction.
    TANDREL_AVX2 Pair frame(Pair x, const Block& b) {
        const Quad level = advance(x, b);
        return reduceOne(x, level, b);
    }

    static constexpr std::size_t kLevelFrames = DynamicsLanes::kLevelFrames;
    // Below this many frames one loop does both: a second would cost more than it overlaps.
    static constexpr std::size_t kLeanFrames = 8;

    // Makeup and gain reduction over w[0..n), in place, the windows in a
    // local copy, in two loops per run of frames: the first carries the
    // windows' recurrences and writes each frame's two smoothed levels, the
    // second applies the reduction, which depends on nothing but its own
    // frame. Apart, neither loop's chain holds up the other's.
    TANDREL_AVX2 void run(Pair* w, std::size_t n, const DynamicsDesign& design) {
        const Block b(design);
        DynamicsWide windows = *this;
        if (n < kLeanFrames) {
            for (std::size_t i = 0; i < n; ++i) w[i] = windows.frame(w[i], b);
        } else {
            alignas(32) Quad levels[kLevelFrames];
            for (std::size_t start = 0; start < n; start += kLevelFrames) {
                const std::size_t m = std::min(kLevelFrames, n - start);
                Pair* x = w + start;
                for (std::size_t i = 0; i < m; ++i) levels[i] = windows.advance(x[i], b);
                if (!b.active) continue;
                std::size_t i = 0;
                for (; i + 1 < m; i += 2) {
                    // Two frames to a register: their long levels, then their short ones.
                    const Quad slowLevel = _mm256_permute2f128_pd(levels[i], levels[i + 1], 0x20);
                    const Quad fastLevel = _mm256_permute2f128_pd(levels[i], levels[i + 1], 0x31);
                    const Quad out =
                        reduce(lanes::quad(x[i], x[i + 1]), slowLevel, fastLevel, b.depth4);
                    x[i] = lanes::lowPair(out);
                    x[i + 1] = lanes::highPair(out);
                }
                if (i < m) x[i] = reduceOne(x[i], levels[i], b);
            }
        }
        *this = windows;
    }
};

}  // namespace tandrel
