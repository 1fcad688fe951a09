#pragma once
// The per-instance state of the chain, in its fixed group order: three
// crossovers, the dynamics windows, the clipper's held samples and flags
// (left, then right), the fader ramp and the two noise states.

#include <cstddef>
#include <cstdint>

#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "core/stages/FaderRamp.h"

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

// The vector loads and stores of the schedules read the state as it lies;
// these are the field orders they rely on.
//
// A section's memories lie as s1L s2L s1R s2R, and its coefficient pairs as
// a1 a2 and b1 b2: the AVX2 one-frame routine reads and writes a section's
// four memories as one 256-bit value and multiplies them by the pairs.
static_assert(offsetof(BiquadSection, s2L) == offsetof(BiquadSection, s1L) + 8 &&
                  offsetof(BiquadSection, s1R) == offsetof(BiquadSection, s1L) + 16 &&
                  offsetof(BiquadSection, s2R) == offsetof(BiquadSection, s1L) + 24 &&
                  offsetof(BiquadSection, a2) == offsetof(BiquadSection, a1) + 8 &&
                  offsetof(BiquadSection, b2) == offsetof(BiquadSection, b1) + 8,
              "a section's memories and coefficient pairs lie in consecutive doubles");
// A crossover's one-pole memories, left then right, load as one pair.
static_assert(offsetof(Crossover, onePoleR) == offsetof(Crossover, onePoleL) + 8,
              "the one-pole memories lie side by side");
// Each channel's three averages and running sum of a window lie in four
// consecutive doubles, the right channel's right after the left's: the
// AVX2 dynamics load and store them as the rows of a 4 x 4 transposition.
static_assert(offsetof(DynamicsState, slowSumL) == offsetof(DynamicsState, slowHistL) + 24 &&
                  offsetof(DynamicsState, slowHistR) == offsetof(DynamicsState, slowHistL) + 32 &&
                  offsetof(DynamicsState, slowSumR) == offsetof(DynamicsState, slowHistR) + 24 &&
                  offsetof(DynamicsState, fastSumL) == offsetof(DynamicsState, fastHistL) + 24 &&
                  offsetof(DynamicsState, fastHistR) == offsetof(DynamicsState, fastHistL) + 32 &&
                  offsetof(DynamicsState, fastSumR) == offsetof(DynamicsState, fastHistR) + 24,
              "a channel's window values lie in four consecutive doubles");
// The one-frame routine draws both noise states in one register.
static_assert(offsetof(StripState, noiseStateR) == offsetof(StripState, noiseStateL) + 4,
              "the noise states lie side by side, left first");

}  // namespace tandrel
