#pragma once
// The two rule sets the kernel is built under. A deliverable is built with one
// of them; the differences are fixed at compile time.

#include <cmath>
#include <cstdint>

#include "core/stages/Dither.h"

namespace tandrel {

// clipSpan = trunc(multiplier x rateScale), clamped to lo..hi. Compared in
// double first, so a huge or undefined rate cannot overflow the conversion.
template <int Multiplier, std::int32_t Lo, std::int32_t Hi>
struct ClipSpanRule {
    static std::int32_t clipSpan(double rateScale) {
        const double x = Multiplier * rateScale;
        if (!(x >= Lo)) return Lo;
        if (x >= Hi) return Hi;
        return static_cast<std::int32_t>(x);
    }
};

// VST 2.4: signed frame count, a 32-bit float sample rate, a double-precision
// path with the input shaper, dither in double.
struct VstRules : ClipSpanRule<2, 2, 32> {
    using FrameCount = std::int32_t;
    using SampleRate = float;
    static constexpr bool kHasDoublePath = true;
    using Dither = DoubleDither;
};

// Audio Unit: unsigned frame count, a 64-bit sample rate, single precision
// only, dither in extended precision.
struct AuRules : ClipSpanRule<1, 1, 16> {
    using FrameCount = std::uint32_t;
    using SampleRate = double;
    static constexpr bool kHasDoublePath = false;
    using Dither = ExtendedDither;
};

}  // namespace tandrel
