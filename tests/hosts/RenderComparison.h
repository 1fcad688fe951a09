#pragma once
// Compares a real host's render of the plug-in with our own host's render of
// the same input and settings. The two hosts seed the noise from their own
// rand(), so the renders are not bit-identical: the denormal guard turns the
// silence a host plays before the audio into seed-dependent input, and the
// dither decides the rounding of samples near a rounding boundary. Both stay
// at the level of the last bits of the signal, so the bound is counted in
// float ulps at the signal's level: the ulp of the larger of the two samples,
// and never less than the ulp of a stated floor.

#include <cmath>
#include <cstddef>
#include <vector>

namespace tandrel::hosts {

// The distance between two adjacent floats at the magnitude of x.
inline double floatUlp(double x) {
    int exponent = 0;
    std::frexp(x, &exponent);
    return std::ldexp(1.0, exponent - 24);
}

struct ComparisonResult {
    std::size_t hostSamples = 0;
    std::size_t referenceSamples = 0;
    std::size_t nonFiniteSamples = 0;
    std::size_t differingSamples = 0;
    double largestDifference = 0.0;    // absolute
    double largestUlps = 0.0;          // in ulps of max(|a|, |b|, floor)
    std::size_t largestUlpsIndex = 0;  // interleaved sample index

    bool agrees(double boundUlps) const {
        return hostSamples == referenceSamples && nonFiniteSamples == 0 && largestUlps <= boundUlps;
    }
};

inline ComparisonResult compareRenders(const std::vector<float>& host,
                                       const std::vector<float>& reference, double floor) {
    ComparisonResult result;
    result.hostSamples = host.size();
    result.referenceSamples = reference.size();
    for (float sample : host)
        if (!std::isfinite(sample)) ++result.nonFiniteSamples;
    for (float sample : reference)
        if (!std::isfinite(sample)) ++result.nonFiniteSamples;
    if (result.nonFiniteSamples > 0) return result;

    const std::size_t common = host.size() < reference.size() ? host.size() : reference.size();
    for (std::size_t i = 0; i < common; ++i) {
        const double a = host[i];
        const double b = reference[i];
        if (a == b) continue;
        ++result.differingSamples;
        const double difference = std::fabs(a - b);
        const double level = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), floor);
        const double ulps = difference / floatUlp(level);
        if (difference > result.largestDifference) result.largestDifference = difference;
        if (ulps > result.largestUlps) {
            result.largestUlps = ulps;
            result.largestUlpsIndex = i;
        }
    }
    return result;
}

}  // namespace tandrel::hosts
