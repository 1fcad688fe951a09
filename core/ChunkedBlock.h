#pragma once
// The block routine for two frames and more: the block runs in chunks of up
// to kChunkFrames frames, stage by stage, so each loop keeps its stage's
// state in registers: the noise sequence, input and guard (and the shaper on the double path), the
// band network's passes, the dynamics, then fader, clipper, dither and output. Every input of a
// chunk is read before any output of it is written, so in-place buffers behave.

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "core/BlockSettings.h"
#include "core/stages/Dither.h"
#include "core/stages/InputConditioning.h"
#include "core/stages/NoiseSource.h"
#include "core/stages/NonFiniteContainment.h"
#include "core/stages/OutputClipper.h"
#include "core/stages/StripState.h"

namespace tandrel {

inline constexpr std::size_t kChunkFrames = 128;

// Writes the dynamics and clipper registers back. The containment's quick
// test runs on the registers the state came from; only when it fails is the
// state itself checked, group by group.
template <class Windows>
__attribute__((always_inline)) inline void finishChunkedBlock(StripState& s, const Windows& dyn,
                                                              const PairClipper& clipper,
                                                              bool bandsMarkedFinite) {
    dyn.store(s.dynamics);
    clipper.store(s.heldSampleL, s.clippedHighL, s.clippedLowL, s.heldSampleR, s.clippedHighR,
                  s.clippedLowR);
    if (!(bandsMarkedFinite && dyn.markedFinite() && clipper.markedFinite()))
        recoverNonFiniteState(s);
}

template <class Encoding, class Rules, class Sample>
void runChunkedBlock(StripState& s, const Sample* inL, const Sample* inR, Sample* outL,
                     Sample* outR, typename Rules::FrameCount n, const BlockDesign& d) {
    using lanes::Pair;
    using FrameCount = typename Rules::FrameCount;
    constexpr bool kDoublePath = std::is_same_v<Sample, double>;
    // The dynamics windows live in registers for the whole block.
    typename Encoding::Windows dyn(s.dynamics);
    PairClipper clipper(s.heldSampleL, s.clippedHighL, s.clippedLowL, s.heldSampleR, s.clippedHighR,
                        s.clippedLowR);
    // noise[i] holds the states before frame i of the chunk, noise[i + 1]
    // after it. Each frame's states are drawn as the frame is guarded: on
    // the single-precision path within the band network's first loop, where
    // their integer recurrence overlaps the filters' floating-point work; on
    // the double path before the input shaper runs on the chunk.
    alignas(16) Pair work[kChunkFrames];
    alignas(16) Pair noise[kChunkFrames + 1];
    alignas(16) double gains[kChunkFrames + 1];
    NoiseSource::Sequence sequence{s.noiseStateL, s.noiseStateR};
    noise[0] = sequence.current();

    const Pair frameCount = lanes::broadcast<Pair>(static_cast<double>(n));
    const Pair gainNew = lanes::broadcast<Pair>(s.fader.faderGainNew);
    const Pair gainPrev = lanes::broadcast<Pair>(s.fader.faderGainPrev);
    bool bandsMarkedFinite = true;  // the memories as the last chunk left them
    for (FrameCount start = 0; start < n;) {
        const std::size_t m = std::min(kChunkFrames, static_cast<std::size_t>(n - start));
        const auto guardFrame = [&](std::size_t i) {
            work[i] = InputConditioning::guard(lanes::pair(static_cast<double>(inL[start + i]),
                                                           static_cast<double>(inR[start + i])),
                                               noise[i]);
            noise[i + 1] = sequence.next();
        };
        if constexpr (kDoublePath) {
            for (std::size_t i = 0; i < m; ++i) guardFrame(i);
            Encoding::Shaper::run(work, m);
        }
        // The fader's ramp, two frames to a division.
        for (std::size_t i = 0; i < m; i += 2) {
            const double framesLeft =
                static_cast<double>(n - 1 - (start + static_cast<FrameCount>(i)));
            const Pair w = lanes::pair(framesLeft, framesLeft - 1.0) / frameCount;
            lanes::store(gains + i, FaderRamp::rampGain(w, gainNew, gainPrev));
        }

        const auto prepareFrame = [&](std::size_t i) {
            if constexpr (!kDoublePath) guardFrame(i);
        };
        bandsMarkedFinite = Encoding::BandPasses::run(work, m, d.eq, s.crossoverHigh,
                                                      s.crossoverMid, s.crossoverLow, prepareFrame);
        dyn.run(work, m, d.dyn);

        for (std::size_t i = 0; i < m; ++i) {
            const Pair y =
                clipper.step(work[i] * lanes::broadcast<Pair>(gains[i]), noise[i], d.clipSpan);
            if constexpr (kDoublePath) {
                outL[start + i] = lanes::left(y);
                outR[start + i] = lanes::right(y);
            } else {
                Rules::Dither::pair(y, noise[i + 1], outL + start + i, outR + start + i);
            }
        }
        noise[0] = noise[m];
        start += static_cast<FrameCount>(m);
    }
    s.noiseStateL = sequence.l;
    s.noiseStateR = sequence.r;
    finishChunkedBlock(s, dyn, clipper, bandsMarkedFinite);
}

}  // namespace tandrel
