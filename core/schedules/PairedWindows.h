#pragma once
// The dynamics' schedule on stereo pairs (SSE2): each window holds both
// channels in pairs; the phases are shared, so a window's rollover is one
// branch for both lanes.

#include <algorithm>
#include <cstddef>

#include "core/stages/Dynamics.h"

namespace tandrel {

struct PairedWindows {
    using Pair = lanes::Pair;

    struct Window {
        Pair hist[3];  // newest first
        Pair sum;
        double phase;

        void advance(const WindowDesign& w, Pair step, Pair magnitude) {
            phase = phase + w.step;
            sum = Dynamics::accumulate(sum, magnitude, step);
            if (phase > w.end) {
                phase = 0.0;
                hist[2] = hist[1];
                hist[1] = hist[0];
                hist[0] = sum;
                sum = lanes::broadcast<Pair>(0.0);
            }
        }

        // The weights come from the shared phase, once for both lanes.
        Pair smoothed() const {
            const Dynamics::SmoothingWeights<double> w = Dynamics::smoothingWeights(phase);
            return Dynamics::smoothed(
                Dynamics::SmoothingWeights<Pair>{lanes::broadcast<Pair>(w.oldest),
                                                 lanes::broadcast<Pair>(w.middle),
                                                 lanes::broadcast<Pair>(w.newest)},
                hist[0], hist[1], hist[2]);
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
    static void storeWindow(const Window& w, double (&histL)[3], double& sumL, double (&histR)[3],
                            double& sumR, double& phase) {
        for (int i = 0; i < 3; ++i) {
            histL[i] = lanes::left(w.hist[i]);
            histR[i] = lanes::right(w.hist[i]);
        }
        sumL = lanes::left(w.sum);
        sumR = lanes::right(w.sum);
        phase = w.phase;
    }

    explicit PairedWindows(const DynamicsState& s)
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

    // A block's constants of the step, in locals, so nothing goes through
    // memory that might alias the samples.
    struct Block {
        DynamicsDesign d;
        Pair slowStep, fastStep, makeup, depth;
        bool active;
        explicit Block(const DynamicsDesign& design)
            : d(design),
              slowStep(lanes::broadcast<Pair>(d.slow.step)),
              fastStep(lanes::broadcast<Pair>(d.fast.step)),
              makeup(lanes::broadcast<Pair>(Dynamics::makeupFactor(d.depth))),
              depth(lanes::broadcast<Pair>(d.depth)),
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
        if (b.active) x = Dynamics::reduce(x, slow.smoothed(), fast.smoothed(), b.depth);
        return x;
    }

    // Frames per run of the window loop: its levels wait in a buffer this long.
    static constexpr std::size_t kLevelFrames = 64;

    // Makeup and gain reduction over w[0..n), in place, the windows in a local copy.
    void run(Pair* w, std::size_t n, const DynamicsDesign& design) {
        const Block b(design);
        PairedWindows windows = *this;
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
                    x[i] = Dynamics::reduce(x[i], slowLevels[i], fastLevels[i], b.depth);
        }
        *this = windows;
    }
};

}  // namespace tandrel
