#pragma once
// Containment of non-finite values. A non-finite parameter stands for its
// default within the block, and a state group that overflowed during a block
// starts afresh at its end, so one absurd value cannot silence the plug-in
// for the rest of the session.

#include <cmath>

#include "core/CrossoverDesign.h"
#include "core/Dynamics.h"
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
    for (const BiquadSection& s : c.sections)
        if (!std::isfinite(s.s1L) || !std::isfinite(s.s2L) || !std::isfinite(s.s1R) ||
            !std::isfinite(s.s2R))
            return false;
    return std::isfinite(c.onePoleL) && std::isfinite(c.onePoleR);
}

inline void clearMemories(Crossover& c) {
    for (BiquadSection& s : c.sections) s.s1L = s.s2L = s.s1R = s.s2R = 0.0;
    c.onePoleL = c.onePoleR = 0.0;
}

// Works on any kernel record with the state fields of the chain.
template <class Kernel>
void recoverNonFiniteState(Kernel& k) {
    if (!memoriesFinite(k.crossoverHigh) || !memoriesFinite(k.crossoverMid) ||
        !memoriesFinite(k.crossoverLow)) {
        clearMemories(k.crossoverHigh);
        clearMemories(k.crossoverMid);
        clearMemories(k.crossoverLow);
    }
    if (!k.dynamics.isFinite()) k.dynamics = DynamicsState{};
    if (!std::isfinite(k.heldSampleL) || !std::isfinite(k.heldSampleR)) {
        k.heldSampleL = k.heldSampleR = 0.0;
        k.clippedHighL = k.clippedLowL = k.clippedHighR = k.clippedLowR = false;
    }
}

}  // namespace tandrel
