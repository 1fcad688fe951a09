#pragma once
// The two per-channel 32-bit xorshift noise states and the floating-point
// dither of single-precision output.

#include <cmath>
#include <cstdint>
#include <cstdlib>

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

    // Dither in double, exponent from frexp of the rounded sample widened back.
    static float ditherDouble(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(static_cast<double>(static_cast<float>(y)), &e);
        const double d = std::pow(2.0, e + 62) *
                         ((static_cast<double>(noiseState) - kNoiseCentre) * 3.553e-44);
        return static_cast<float>(y + d);
    }

    // Dither in extended precision with frexpf; the sum is rounded to double,
    // then to single precision.
    static float ditherExtended(double y, std::uint32_t noiseState) {
        int e;
        std::frexp(static_cast<float>(y), &e);
        const long double d = 3.553e-44L *
                              static_cast<long double>(static_cast<double>(noiseState) - kNoiseCentre) *
                              static_cast<long double>(std::pow(2.0, e + 62));
        return static_cast<float>(static_cast<double>(d + static_cast<long double>(y)));
    }
};

}  // namespace tandrel
