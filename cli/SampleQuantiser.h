#pragma once
// Conversion of the plug-in's output to integer PCM: rounded, clipped to the
// format's range (never wrapped) and, below 24 bits unless turned off, with
// TPDF dither of one step peak. The dither generator is seeded per file, so
// renders repeat exactly.

#include <cmath>
#include <cstdint>

namespace tandrel::cli {

class SampleQuantiser {
public:
    SampleQuantiser(int bits, std::uint64_t seed, bool dither)
        : bits_(bits),
          scale_(std::ldexp(1.0, bits - 1)),
          dither_(dither && bits < 24),
          state_(seed) {}

    int bits() const { return bits_; }

    // The sample as a signed integer of `bits` bits.
    std::int32_t quantise(double x) {
        double v = x * scale_;
        if (dither_) v += nextUniform() - nextUniform();
        if (!(v == v)) return 0;  // NaN carries no level
        v = std::nearbyint(v);
        if (v < -scale_) v = -scale_;
        if (v > scale_ - 1.0) v = scale_ - 1.0;
        return static_cast<std::int32_t>(v);
    }

    double toUnit(std::int64_t q) const { return static_cast<double>(q) / scale_; }

private:
    // Uniform in [0, 1) from a 64-bit splitmix sequence.
    double nextUniform() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

    int bits_;
    double scale_;
    bool dither_;
    std::uint64_t state_;
};

}  // namespace tandrel::cli
