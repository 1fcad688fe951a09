#pragma once
// The two per-channel 32-bit xorshift noise states and the floating-point
// dither of single-precision output.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/StereoLanes.h"

namespace tandrel {

struct NoiseDither {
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
            const std::uint32_t near = 0u - static_cast<std::uint32_t>(
                                                (l - r < kQuarterCircle) | (r - l < kQuarterCircle));
            r = (again & near) | (r & ~near);
            return current();
        }
    };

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
            return _mm_castsi128_pd(biased) - lanes::both(4503599627370496.0);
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
};

}  // namespace tandrel

namespace tandrel {

// 2^(e + 62) where e is the frexp exponent of the sample rounded to single
// precision (e = 0 when that rounds to zero).
inline constexpr double kDitherScale = 3.553e-44;

// VST dither, in double throughout.
struct DoubleDither {
    // As the formulas read: frexp of the rounded sample widened back, pow for 2^(e + 62).
    static float plain(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(static_cast<double>(static_cast<float>(y)), &e);
        const double d = std::pow(2.0, e + 62) *
                         ((static_cast<double>(noiseState) - NoiseDither::kNoiseCentre) * kDitherScale);
        return static_cast<float>(y + d);
    }

    // Both channels at once. The widened single-precision value g is a normal
    // double or zero, so 2^(e + 62) is g's exponent field plus 63, and 2^62
    // for zero: the same power of two that frexp and pow give. Where both
    // samples round to normal single-precision values, g's exponent field
    // comes straight from the sample's bits: the conversion carries into the
    // exponent only when the 23 mantissa bits it keeps are all ones, and then
    // exactly when the 29 it drops are at least half their range (the odd
    // last kept bit makes a tie round up), which adding 2^28 reproduces.
    static void pair(lanes::Pair y, lanes::Pair u, float* left, float* right) {
        const __m128i exponentField = _mm_set1_epi64x(0x7ff0000000000000LL);
        __m128i exponent;
        if (_mm_movemask_pd(_mm_cmpge_pd(lanes::abs(y), lanes::both(kSmallestNormalFloat))) == 3) {
            const __m128i rounded = _mm_add_epi64(_mm_castpd_si128(y), _mm_set1_epi64x(1LL << 28));
            exponent = _mm_and_si128(rounded, exponentField);
        } else {
            const __m128d g = _mm_cvtps_pd(_mm_cvtpd_ps(y));
            const __m128i zero = _mm_castpd_si128(lanes::equal(g, _mm_setzero_pd()));
            // The exponent field 1022 for zero makes its power 2^62 below.
            exponent = _mm_or_si128(_mm_and_si128(_mm_castpd_si128(g), exponentField),
                                    _mm_and_si128(zero, _mm_set1_epi64x(1022LL << 52)));
        }
        const __m128d scale =
            _mm_castsi128_pd(_mm_add_epi64(exponent, _mm_set1_epi64x(63LL << 52)));
        const lanes::Pair d =
            scale * ((u - lanes::both(NoiseDither::kNoiseCentre)) * lanes::both(kDitherScale));
        const __m128 out = _mm_cvtpd_ps(y + d);
        _mm_store_ss(left, out);
        _mm_store_ss(right, _mm_shuffle_ps(out, out, 1));
    }

    static constexpr double kSmallestNormalFloat = 1.1754943508222875e-38;  // 2^-126
};

// Audio Unit dither, in extended precision; the sum is rounded to double,
// then to single precision.
struct ExtendedDither {
    static float withPower(double y, double u, double power) {
        const long double d = 3.553e-44L *
                              static_cast<long double>(u - NoiseDither::kNoiseCentre) *
                              static_cast<long double>(power);
        return static_cast<float>(static_cast<double>(d + static_cast<long double>(y)));
    }

    static float plain(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(static_cast<float>(y), &e);
        return withPower(y, static_cast<double>(noiseState), std::pow(2.0, e + 62));
    }

    // frexpf's exponent read off the float's bits; a subnormal float, which
    // flush-to-zero rules out in a render, takes the library path.
    static double power(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const std::uint32_t field = (bits >> 23) & 0xff;
        int e;
        if (field != 0)
            e = static_cast<int>(field) - 126;
        else if ((bits & 0x7fffffff) == 0)
            e = 0;
        else
            std::frexp(f, &e);
        const std::uint64_t powerBits = static_cast<std::uint64_t>(e + 62 + 1023) << 52;
        double p;
        std::memcpy(&p, &powerBits, 8);
        return p;
    }

    static void pair(lanes::Pair y, lanes::Pair u, float* left, float* right) {
        const double yl = lanes::left(y), yr = lanes::right(y);
        *left = withPower(yl, lanes::left(u), power(static_cast<float>(yl)));
        *right = withPower(yr, lanes::right(u), power(static_cast<float>(yr)));
    }
};

}  // namespace tandrel
