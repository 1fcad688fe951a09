#pragma once
// The input shaper over a chunk of guarded frames. The shaper keeps no
// state, so the frames need not wait on each other: a pair holds one frame,
// a quad two, an octet four. Each of its two steps runs over a stretch of
// frames before the next, so the processor overlaps the long chains of
// dependent operations of many samples.

#include <algorithm>
#include <cstddef>

#include "core/lanes/LaneOps.h"
#include "core/stages/InputConditioning.h"

namespace tandrel {

inline constexpr std::size_t kShaperStretch = 16;  // frames

// Shapes the frames that fill whole registers of V, kFrames each, and
// returns their count.
template <class V, std::size_t kFrames>
TANDREL_LANE_FORMULA std::size_t shapeWholeRegisters(lanes::Pair* work, std::size_t frames) {
    V exponents[kShaperStretch / kFrames];
    const std::size_t whole = frames - frames % kFrames;
    for (std::size_t start = 0; start < whole; start += kShaperStretch) {
        lanes::Pair* stretch = work + start;
        const std::size_t registers = std::min(kShaperStretch, whole - start) / kFrames;
        for (std::size_t i = 0; i < registers; ++i)
            exponents[i] =
                InputConditioning::curveExponent(lanes::loadFrames<V>(stretch + kFrames * i));
        for (std::size_t i = 0; i < registers; ++i)
            lanes::storeFrames(stretch + kFrames * i,
                               InputConditioning::shapeFromExponent(
                                   lanes::loadFrames<V>(stretch + kFrames * i), exponents[i]));
    }
    return whole;
}

struct ShaperInPairs {
    static void run(lanes::Pair* work, std::size_t frames) {
        shapeWholeRegisters<lanes::Pair, 1>(work, frames);
    }
};

#if TANDREL_X86

// Two frames to a quad; an odd last frame in a pair.
struct ShaperInQuads {
    TANDREL_AVX2 static void run(lanes::Pair* work, std::size_t frames) {
        const std::size_t whole = shapeWholeRegisters<lanes::Quad, 2>(work, frames);
        if (whole < frames) work[whole] = InputConditioning::shape(work[whole]);
    }
};

// Four frames to an octet; the last frames in a quad and a pair.
struct ShaperInOctets {
    TANDREL_AVX512 static void run(lanes::Pair* work, std::size_t frames) {
        const std::size_t whole = shapeWholeRegisters<lanes::Octet, 4>(work, frames);
        ShaperInQuads::run(work + whole, frames - whole);
    }
};

#endif

}  // namespace tandrel
