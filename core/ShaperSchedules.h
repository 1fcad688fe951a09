#pragma once
// The input shaper over a chunk of guarded frames. The shaper keeps no
// state, so the frames need not wait on each other: a pair holds one frame,
// a quad two, an octet four. Each of its two steps runs over a stretch of
// frames before the next, so the processor overlaps the long chains of
// dependent operations of many samples.

#include <algorithm>
#include <cstddef>

#include "core/InputConditioning.h"
#include "core/LaneOps.h"

namespace tandrel {

inline constexpr std::size_t kShaperStretch = 16;  // frames

struct ShaperInPairs {
    static void run(lanes::Pair* work, std::size_t frames) {
        lanes::Pair exponents[kShaperStretch];
        for (std::size_t start = 0; start < frames; start += kShaperStretch) {
            lanes::Pair* stretch = work + start;
            const std::size_t n = std::min(kShaperStretch, frames - start);
            for (std::size_t i = 0; i < n; ++i)
                exponents[i] = InputConditioning::curveExponent(stretch[i]);
            for (std::size_t i = 0; i < n; ++i)
                stretch[i] = InputConditioning::shapeFromExponent(stretch[i], exponents[i]);
        }
    }
};

#if TANDREL_X86

// Two frames to a quad; an odd last frame in a pair.
struct ShaperInQuads {
    TANDREL_AVX2 static void run(lanes::Pair* work, std::size_t frames) {
        using lanes::Quad;
        Quad exponents[kShaperStretch / 2];
        const std::size_t evenFrames = frames & ~std::size_t{1};
        for (std::size_t start = 0; start < evenFrames; start += kShaperStretch) {
            lanes::Pair* stretch = work + start;
            const std::size_t quads = std::min(kShaperStretch, evenFrames - start) / 2;
            for (std::size_t i = 0; i < quads; ++i)
                exponents[i] = InputConditioning::curveExponent(
                    lanes::quad(stretch[2 * i], stretch[2 * i + 1]));
            for (std::size_t i = 0; i < quads; ++i) {
                const Quad shaped = InputConditioning::shapeFromExponent(
                    lanes::quad(stretch[2 * i], stretch[2 * i + 1]), exponents[i]);
                stretch[2 * i] = lanes::lowPair(shaped);
                stretch[2 * i + 1] = lanes::highPair(shaped);
            }
        }
        if (evenFrames < frames) work[evenFrames] = InputConditioning::shape(work[evenFrames]);
    }
};

// Four frames to an octet; the last frames in quads and a pair.
struct ShaperInOctets {
    TANDREL_AVX512 static void run(lanes::Pair* work, std::size_t frames) {
        using lanes::Octet;
        Octet exponents[kShaperStretch / 4];
        const std::size_t wholeOctets = frames & ~std::size_t{3};
        for (std::size_t start = 0; start < wholeOctets; start += kShaperStretch) {
            lanes::Pair* stretch = work + start;
            const std::size_t octets = std::min(kShaperStretch, wholeOctets - start) / 4;
            for (std::size_t i = 0; i < octets; ++i)
                exponents[i] = InputConditioning::curveExponent(lanes::loadFrames(stretch + 4 * i));
            for (std::size_t i = 0; i < octets; ++i)
                lanes::storeFrames(stretch + 4 * i,
                                   InputConditioning::shapeFromExponent(
                                       lanes::loadFrames(stretch + 4 * i), exponents[i]));
        }
        ShaperInQuads::run(work + wholeOctets, frames - wholeOctets);
    }
};

#endif

}  // namespace tandrel
