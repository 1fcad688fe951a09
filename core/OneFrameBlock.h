#pragma once
// The block routine for a block of one frame, common with sample-accurate
// automation: no chunk buffers and loops. The filter memories and the
// clipper's held samples stay where they are: each is read and written once.

#include <cstdint>
#include <type_traits>

#include "core/BlockSettings.h"
#include "core/stages/Dither.h"
#include "core/stages/InputConditioning.h"
#include "core/stages/NoiseSource.h"
#include "core/stages/NonFiniteContainment.h"
#include "core/stages/OutputClipper.h"
#include "core/stages/StripState.h"

namespace tandrel {

// The clipper on a block's one frame. A frame with neither channel clipped,
// before or now, leaves the flags as they are and moves only the held samples.
inline lanes::Pair clipOneFrame(StripState& s, lanes::Pair x, lanes::Pair noise,
                                std::int32_t clipSpan) {
    if (!(s.clippedHighL | s.clippedLowL | s.clippedHighR | s.clippedLowR) &&
        OutputClipper::within(x)) {
        const lanes::Pair y = lanes::pair(s.heldSampleL, s.heldSampleR);
        s.heldSampleL = lanes::left(x);
        s.heldSampleR = lanes::right(x);
        return OutputClipper::release(y, x);
    }
    PairClipper clipper(s.heldSampleL, s.clippedHighL, s.clippedLowL, s.heldSampleR, s.clippedHighR,
                        s.clippedLowR);
    const lanes::Pair y = clipper.step(x, noise, clipSpan);
    clipper.store(s.heldSampleL, s.clippedHighL, s.clippedLowL, s.heldSampleR, s.clippedHighR,
                  s.clippedLowR);
    return y;
}

// The dynamics state is read first, so its loads are done long before the
// sample reaches that stage. Each part of the state is written back as soon
// as it is final, ahead of the dither at the end of the frame's chain.
template <class Encoding, class Rules, class Sample>
void runOneFrame(StripState& s, const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                 const BlockDesign& d) {
    using lanes::Pair;
    using Windows = typename Encoding::Windows;
    Windows dyn(s.dynamics);
    NoiseSource::PairedSequence sequence(&s.noiseStateL);
    const Pair noise = sequence.current();
    Pair x = InputConditioning::guardSingleFrame(
        lanes::pair(static_cast<double>(inL[0]), static_cast<double>(inR[0])), noise);
    if constexpr (std::is_same_v<Sample, double>) x = InputConditioning::shape(x);
    Pair sum = lanes::broadcast<Pair>(0.0);
    x = Encoding::OneFrameBands::run(d.eq, s.crossoverHigh, s.crossoverMid, s.crossoverLow, x, sum);
    x = dyn.frame(x, typename Windows::Block(d.dyn));
    dyn.store(s.dynamics);
    const bool marked = lanes::markedFinite(lanes::finiteMark(sum)) && dyn.markedFinite();
    const Pair after = sequence.next();
    sequence.store(&s.noiseStateL);
    const Pair y =
        clipOneFrame(s, x * lanes::broadcast<Pair>(s.fader.gain(0.0, 1.0)), noise, d.clipSpan);
    if (!(marked && lanes::allFinite(s.heldSampleL, s.heldSampleR))) recoverNonFiniteState(s);
    if constexpr (std::is_same_v<Sample, double>) {
        outL[0] = lanes::left(y);
        outR[0] = lanes::right(y);
    } else {
        Rules::Dither::pair(y, after, outL, outR);
    }
}

}  // namespace tandrel
