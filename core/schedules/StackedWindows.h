#pragma once
// The dynamics' schedule on AVX2: the two windows stacked in 256-bit
// registers, the long window's pair in the low lanes and the short window's
// in the high lanes, each phase in both lanes of its half, so the smoothing
// weights need no shuffles.

#include <algorithm>
#include <cstddef>

#include "core/schedules/ShortBlocks.h"
#include "core/stages/Dynamics.h"
#include "core/stages/StripState.h"

#if TANDREL_X86

namespace tandrel {

struct StackedWindows {
    using Pair = lanes::Pair;
    using Quad = lanes::Quad;

    Quad hist[3];  // newest first
    Quad sum;
    Quad phase;  // the long window's phase in the low lanes, the short one's in the high

    // Rows a, b, c, d to columns: out[i] holds element i of each row.
    TANDREL_AVX2 static void transpose(Quad a, Quad b, Quad c, Quad d, Quad (&out)[4]) {
        const __m256d ab02 = _mm256_unpacklo_pd(a, b), ab13 = _mm256_unpackhi_pd(a, b);
        const __m256d cd02 = _mm256_unpacklo_pd(c, d), cd13 = _mm256_unpackhi_pd(c, d);
        out[0] = Quad{_mm256_permute2f128_pd(ab02, cd02, 0x20)};
        out[1] = Quad{_mm256_permute2f128_pd(ab13, cd13, 0x20)};
        out[2] = Quad{_mm256_permute2f128_pd(ab02, cd02, 0x31)};
        out[3] = Quad{_mm256_permute2f128_pd(ab13, cd13, 0x31)};
    }

    // Each channel's three averages and running sum lie in four consecutive
    // doubles (StripState.h), so the registers load and store as the rows
    // and columns of a 4 x 4 transposition.
    TANDREL_AVX2 explicit StackedWindows(const DynamicsState& s)
        : phase(lanes::quad(s.slowPhase, s.fastPhase)) {
        Quad columns[4];
        transpose(Quad{_mm256_loadu_pd(s.slowHistL)}, Quad{_mm256_loadu_pd(s.slowHistR)},
                  Quad{_mm256_loadu_pd(s.fastHistL)}, Quad{_mm256_loadu_pd(s.fastHistR)}, columns);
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

    // The lanes of each window in a blend mask.
    static constexpr int kSlowLanes = 0x3, kFastLanes = 0xC;

    // One window's rollover, in the lanes of kWindowLanes.
    template <int kWindowLanes>
    TANDREL_AVX2 void rollOver() {
        hist[2] = Quad{_mm256_blend_pd(hist[2], hist[1], kWindowLanes)};
        hist[1] = Quad{_mm256_blend_pd(hist[1], hist[0], kWindowLanes)};
        hist[0] = Quad{_mm256_blend_pd(hist[0], sum, kWindowLanes)};
        sum = Quad{_mm256_blend_pd(sum, _mm256_setzero_pd(), kWindowLanes)};
    }

    // A block's constants of the step, in locals, so nothing goes through
    // memory that might alias the samples.
    struct Block {
        Quad step, end;
        Pair makeup, depth;
        Quad depthBoth;  // the depth for two frames at once
        bool active;
        TANDREL_AVX2 explicit Block(const DynamicsDesign& d)
            : step(lanes::quad(d.slow.step, d.fast.step)),
              end(lanes::quad(d.slow.end, d.fast.end)),
              makeup(lanes::broadcast<Pair>(Dynamics::makeupFactor(d.depth))),
              depth(lanes::broadcast<Pair>(d.depth)),
              depthBoth(lanes::broadcast<Quad>(d.depth)),
              active(d.depth > 0.0) {}
    };

    // Makeup on x, then x's magnitude into both windows; returns the frame's
    // two smoothed levels, long then short, when there is a reduction to apply.
    TANDREL_AVX2 Quad advance(Pair& x, const Block& b) {
        if (b.active) x = x * b.makeup;
        const Pair a = lanes::abs(x);
        phase = phase + b.step;
        sum = Dynamics::accumulate(sum, lanes::quad(a, a), b.step);
        const Quad over = lanes::greater(phase, b.end);
        const int rolled = _mm256_movemask_pd(over);
        if (rolled) {
            if (rolled & 1) rollOver<kSlowLanes>();
            if (rolled & 4) rollOver<kFastLanes>();
            phase = Quad{_mm256_andnot_pd(over, phase)};
        }
        Quad level{_mm256_setzero_pd()};
        if (b.active)
            level =
                Dynamics::smoothed(Dynamics::smoothingWeights(phase), hist[0], hist[1], hist[2]);
        return level;
    }

    // With no depth the reduction leaves the sample as it is.
    TANDREL_AVX2 static Pair reduceOne(Pair x, Quad level, const Block& b) {
        if (!b.active) return x;
        return Dynamics::reduce(x, lanes::lowPair(level), lanes::highPair(level), b.depth);
    }

    // One frame's makeup and reduction.
    TANDREL_AVX2 Pair frame(Pair x, const Block& b) {
        const Quad level = advance(x, b);
        return reduceOne(x, level, b);
    }

    static constexpr std::size_t kLevelFrames = 64;

    // Makeup and gain reduction over w[0..n), in place, the windows in a
    // local copy, in two loops per run of frames: the first carries the
    // windows' recurrences and writes each frame's two smoothed levels, the
    // second applies the reduction, which depends on nothing but its own
    // frame. Apart, neither loop's chain holds up the other's.
    TANDREL_AVX2 void run(Pair* w, std::size_t n, const DynamicsDesign& design) {
        const Block b(design);
        StackedWindows windows = *this;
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
                    const Quad slowLevel{_mm256_permute2f128_pd(levels[i], levels[i + 1], 0x20)};
                    const Quad fastLevel{_mm256_permute2f128_pd(levels[i], levels[i + 1], 0x31)};
                    const Quad out = Dynamics::reduce(lanes::quad(x[i], x[i + 1]), slowLevel,
                                                      fastLevel, b.depthBoth);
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

#endif
