#pragma once
// What a shell hands the kernel once per block, and what the kernel derives
// from it for the block's frames.

#include <cstdint>

#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "params/ParameterTable.h"

namespace tandrel {

template <class Rules>
struct BlockSettings {
    ParameterValues values;
    typename Rules::SampleRate sampleRate;
};

// The block's design, beside the section coefficients it writes into the state.
struct BlockDesign {
    std::int32_t clipSpan;
    BandNetworkDesign eq;
    DynamicsDesign dyn;
    float fader;
};

}  // namespace tandrel
