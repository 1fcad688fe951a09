#pragma once
// The floating-point dither of single-precision output: a term of the
// frame's noise state, scaled by the power of two of the rounded sample,
// decides how the sample rounds to single precision.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/lanes/LaneOps.h"
#include "core/stages/NoiseSource.h"

// The x87 extended format in integers, where long double is another format.
#if LDBL_MANT_DIG != 64
#include "core/maths/ExtendedPrecision.h"
#endif

namespace tandrel {

// A double rounded to single precision, as x86 rounds it, flush-to-zero
// included: MXCSR's FTZ flushes a result that is tiny after rounding, one
// that rounds to a magnitude below 2^-126 at single precision with no
// bound on the exponent. FPCR.FZ on 64-bit ARM flushes every result below
// 2^-126 before rounding, so there the magnitudes from 2^-126 - 2^-151 up
// to 2^-126, which x86 rounds to 2^-126, are put back. Without flushing
// both give that value already.
inline float toSingle(double x) {
#if TANDREL_X86
    return static_cast<float>(x);
#else
    const float f = static_cast<float>(x);
    if (f == 0.0f && std::fabs(x) >= 0x1.ffffffp-127) return x > 0.0 ? 0x1p-126f : -0x1p-126f;
    return f;
#endif
}

// 2^(e + 62) where e is the frexp exponent of the sample rounded to single
// precision (e = 0 when that rounds to zero).
inline constexpr double kDitherScale = 3.553e-44;

// VST dither, in double throughout.
struct DoubleDither {
    // As the formulas read: frexp of the rounded sample widened back, then
    // 2^(e + 62), which ldexp forms exactly on every platform.
    static float plain(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(static_cast<double>(toSingle(y)), &e);
        const double d =
            std::ldexp(1.0, e + 62) *
            ((static_cast<double>(noiseState) - NoiseSource::kNoiseCentre) * kDitherScale);
        return toSingle(y + d);
    }

    // Both channels at once. The widened single-precision value g is a normal
    // double or zero, so 2^(e + 62) is g's exponent field plus 63, and 2^62
    // for zero: the same power of two that frexp and ldexp give. Where both
    // samples round to normal single-precision values, g's exponent field
    // comes straight from the sample's bits: the conversion carries into the
    // exponent only when the 23 mantissa bits it keeps are all ones, and then
    // exactly when the 29 it drops are at least half their range (the odd
    // last kept bit makes a tie round up), which adding 2^28 reproduces.
#if TANDREL_X86
    static void pair(lanes::Pair y, lanes::Pair u, float* left, float* right) {
        const __m128i exponentField = _mm_set1_epi64x(0x7ff0000000000000LL);
        __m128i exponent;
        if (_mm_movemask_pd(_mm_cmpge_pd(
                lanes::abs(y), lanes::broadcast<lanes::Pair>(kSmallestNormalFloat))) == 3) {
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
            scale * ((u - lanes::broadcast<lanes::Pair>(NoiseSource::kNoiseCentre)) *
                     lanes::broadcast<lanes::Pair>(kDitherScale));
        const __m128 out = _mm_cvtpd_ps(y + d);
        _mm_store_ss(left, out);
        _mm_store_ss(right, _mm_shuffle_ps(out, out, 1));
    }
#else
    // The same steps on the generic vector types.
    static void pair(lanes::Pair y, lanes::Pair u, float* left, float* right) {
        using Bits = lanes::PairBits;
        const Bits exponentField{0x7ff0000000000000LL, 0x7ff0000000000000LL};
        Bits exponent;
        if (lanes::allLanes(lanes::fromBits(lanes::abs(y) >=
                                            lanes::broadcast<lanes::Pair>(kSmallestNormalFloat)))) {
            exponent = (lanes::bits(y) + Bits{1LL << 28, 1LL << 28}) & exponentField;
        } else {
            const lanes::Pair g{toSingle(lanes::left(y)), toSingle(lanes::right(y))};
            const Bits zero = g == lanes::Pair{0.0, 0.0};
            // The exponent field 1022 for zero makes its power 2^62 below.
            exponent = (lanes::bits(g) & exponentField) | (zero & Bits{1022LL << 52, 1022LL << 52});
        }
        const lanes::Pair scale = lanes::fromBits(exponent + Bits{63LL << 52, 63LL << 52});
        const lanes::Pair d =
            scale * ((u - lanes::broadcast<lanes::Pair>(NoiseSource::kNoiseCentre)) *
                     lanes::broadcast<lanes::Pair>(kDitherScale));
        const lanes::Pair sum = y + d;
        *left = toSingle(lanes::left(sum));
        *right = toSingle(lanes::right(sum));
    }
#endif

    static constexpr double kSmallestNormalFloat = 1.1754943508222875e-38;  // 2^-126
};

// Audio Unit dither, in extended precision; the sum is rounded to double,
// then to single precision. Where long double is not the x87 format, the
// same operations run in integers (ExtendedPrecision.h).
struct ExtendedDither {
    static float withPower(double y, double u, double power) {
#if LDBL_MANT_DIG == 64
        const long double d = 3.553e-44L * static_cast<long double>(u - NoiseSource::kNoiseCentre) *
                              static_cast<long double>(power);
        return static_cast<float>(static_cast<double>(d + static_cast<long double>(y)));
#else
        if (!std::isfinite(y)) return static_cast<float>(y);
        return toSingle(extended::ditherSum(y, u - NoiseSource::kNoiseCentre, power));
#endif
    }

    static float plain(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(toSingle(y), &e);
        return withPower(y, static_cast<double>(noiseState), std::ldexp(1.0, e + 62));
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
        *left = withPower(yl, lanes::left(u), power(toSingle(yl)));
        *right = withPower(yr, lanes::right(u), power(toSingle(yr)));
    }
};

}  // namespace tandrel
