#pragma once
// The per-instance state of the chain, in its fixed group order: three
// crossovers, the dynamics windows, the clipper's held samples and flags
// (left, then right), the fader ramp and the two noise states.

#include <cstdint>

#include "core/CrossoverDesign.h"
#include "core/Dynamics.h"
#include "core/FaderRamp.h"

namespace tandrel {

// Host sample rate to rateScale: the double nearest 1/44100.
inline constexpr double kInverse44100 = 2.2675736961451248e-05;

struct StripState {
    Crossover crossoverHigh, crossoverMid, crossoverLow;
    DynamicsState dynamics;
    double heldSampleL = 0.0;
    bool clippedHighL = false, clippedLowL = false;
    double heldSampleR = 0.0;
    bool clippedHighR = false, clippedLowR = false;
    FaderRamp fader;
    std::uint32_t noiseStateL = 0, noiseStateR = 0;
};

}  // namespace tandrel
