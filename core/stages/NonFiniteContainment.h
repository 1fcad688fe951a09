#pragma once
// Containment of non-finite values. A non-finite parameter stands for its
// default within the block, and a state group that overflowed during a block
// starts afresh at its end, so one absurd value cannot silence the plug-in
// for the rest of the session.

#include <cmath>

#include "core/lanes/LaneOps.h"
#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "core/stages/StripState.h"
#include "params/ParameterTable.h"

namespace tandrel {

// The block's own copy of the parameters; the shell keeps what the host wrote.
inline ParameterValues usableParameterValues(const ParameterValues& values) {
    ParameterValues usable = values;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (!std::isfinite(usable[i])) usable[i] = kParameters[i].defaultValue;
    return usable;
}

inline bool memoriesFinite(const Crossover& c) {
    const BiquadSection(&s)[3] = c.sections;
    return lanes::allFinite(s[0].s1L, s[0].s2L, s[0].s1R, s[0].s2R, s[1].s1L, s[1].s2L, s[1].s1R,
                            s[1].s2R, s[2].s1L, s[2].s2L, s[2].s1R, s[2].s2R, c.onePoleL,
                            c.onePoleR);
}

inline void clearMemories(Crossover& c) {
    for (BiquadSection& s : c.sections) s.s1L = s.s2L = s.s1R = s.s2R = 0.0;
    c.onePoleL = c.onePoleR = 0.0;
}

// Restarts each state group found not finite.
inline void recoverNonFiniteState(StripState& k) {
    if (!(memoriesFinite(k.crossoverHigh) && memoriesFinite(k.crossoverMid) &&
          memoriesFinite(k.crossoverLow))) {
        clearMemories(k.crossoverHigh);
        clearMemories(k.crossoverMid);
        clearMemories(k.crossoverLow);
    }
    if (!k.dynamics.allValuesFinite()) k.dynamics = DynamicsState{};
    if (!lanes::allFinite(k.heldSampleL, k.heldSampleR)) {
        k.heldSampleL = k.heldSampleR = 0.0;
        k.clippedHighL = k.clippedLowL = k.clippedHighR = k.clippedLowR = false;
    }
}

}  // namespace tandrel
