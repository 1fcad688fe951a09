#pragma once
// What every fuzz target checks besides the sanitizers: a broken invariant
// prints what was expected and aborts, which libFuzzer reports as a finding
// and saves the input that led to it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_REQUIRE(condition) \
    ((condition) ? void(0) : ::tandrel::fuzz::violated(#condition, __FILE__, __LINE__))

namespace tandrel::fuzz {

[[noreturn]] inline void violated(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what);
    std::abort();
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whatever the input, the parameters and the rate, an output sample is a
// number under the clipper's ceiling.
inline constexpr double kOutputCeiling = 0.94;

template <class Sample>
bool isAudibleOutput(Sample x) {
    const double d = static_cast<double>(x);
    return std::isfinite(d) && std::fabs(d) <= kOutputCeiling;
}

template <class T>
T fromBits(std::uint64_t bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace tandrel::fuzz
