#pragma once
// The two per-channel 32-bit xorshift noise states: the guard's tiny values,
// the clipper's jitter and the dither all read them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/lanes/LaneOps.h"

namespace tandrel {

struct NoiseSource {
    static constexpr std::uint32_t kMinSeed = 16386;
    static constexpr std::uint32_t kQuarterCircle = 1u << 30;
    static constexpr double kNoiseCentre = 2147483647.0;  // 2^31 - 1

    static void advanceNoise(std::uint32_t& s) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
    }

    // The negation of a draw; only a draw of 0 (state 0) is rejected.
    template <class Draw>
    static std::uint32_t drawSeed(Draw&& draw) {
        std::uint32_t s;
        do {
            s = static_cast<std::uint32_t>(draw()) * 4294967295u;
        } while (s < kMinSeed);
        return s;
    }

    // Draws from the C library's generator, which the system never seeds itself.
    static void seedNoise(std::uint32_t& noiseStateL, std::uint32_t& noiseStateR) {
        noiseStateL = drawSeed(std::rand);
        noiseStateR = drawSeed(std::rand);
    }

    // Once per frame; the right state takes an extra step when the two lie
    // less than a quarter of the circle apart.
    static void endOfFrame(std::uint32_t& noiseStateL, std::uint32_t& noiseStateR) {
        advanceNoise(noiseStateL);
        advanceNoise(noiseStateR);
        if (noiseStateL - noiseStateR < kQuarterCircle ||
            noiseStateR - noiseStateL < kQuarterCircle)
            advanceNoise(noiseStateR);
    }

    // The noise states run forward one frame at a time, each read off as a
    // pair of doubles (left in lane 0), the states converted as unsigned values.
    struct Sequence {
        std::uint32_t l, r;

        lanes::Pair current() const { return lanes::pair(l, r); }

        // One end-of-frame step; branch-free, since the extra step of the
        // right state is taken on about half the frames.
        lanes::Pair next() {
            advanceNoise(l);
            advanceNoise(r);
            std::uint32_t again = r;
            advanceNoise(again);
            // l - r < Q or r - l < Q, as one comparison: the difference moved
            // up by Q - 1 lies below 2Q - 1 exactly then.
            const std::uint32_t near =
                0u -
                static_cast<std::uint32_t>(l - r + (kQuarterCircle - 1) < 2 * kQuarterCircle - 1);
            r = (again & near) | (r & ~near);
            return current();
        }
    };

#if TANDREL_X86
    // The same sequence with both states in one register, left in lane 0: a
    // block of one frame, whose noise would otherwise cost as many
    // instructions as a stage, advances both with one shift-and-xor step
    // and takes the right state's extra step by a lane mask.
    struct PairedSequence {
        __m128i states;

        static __m128i advance(__m128i s) {
            s = _mm_xor_si128(s, _mm_slli_epi32(s, 13));
            s = _mm_xor_si128(s, _mm_srli_epi32(s, 17));
            return _mm_xor_si128(s, _mm_slli_epi32(s, 5));
        }

        // The states as they lie: left, then right.
        explicit PairedSequence(const std::uint32_t* leftThenRight)
            : states(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leftThenRight))) {}
        void store(std::uint32_t* leftThenRight) const {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(leftThenRight), states);
        }

        // Each state as a double, exactly: the bits of 2^52 + state, less 2^52.
        lanes::Pair current() const {
            const __m128i biased = _mm_unpacklo_epi32(states, _mm_set1_epi32(0x43300000));
            return lanes::Pair(_mm_castsi128_pd(biased)) -
                   lanes::broadcast<lanes::Pair>(4503599627370496.0);
        }

        lanes::Pair next() {
            const __m128i stepped = advance(states);
            const __m128i again = advance(stepped);
            // l - r in lane 0 and r - l in lane 1, each below a quarter circle
            // when its top two bits are clear.
            const __m128i apart = _mm_sub_epi32(stepped, _mm_shuffle_epi32(stepped, 0xE1));
            const __m128i close = _mm_cmpeq_epi32(_mm_srli_epi32(apart, 30), _mm_setzero_si128());
            const __m128i near = _mm_or_si128(close, _mm_shuffle_epi32(close, 0xE1));
            const __m128i rightLane = _mm_set_epi32(0, 0, -1, 0);
            const __m128i extra = _mm_and_si128(_mm_xor_si128(stepped, again), near);
            states = _mm_xor_si128(stepped, _mm_and_si128(extra, rightLane));
            return current();
        }
    };
#else
    // The one-frame block's sequence, kept where the states lie.
    struct PairedSequence : Sequence {
        explicit PairedSequence(const std::uint32_t* leftThenRight)
            : Sequence{leftThenRight[0], leftThenRight[1]} {}
        void store(std::uint32_t* leftThenRight) const {
            leftThenRight[0] = l;
            leftThenRight[1] = r;
        }
    };
#endif
};

}  // namespace tandrel
