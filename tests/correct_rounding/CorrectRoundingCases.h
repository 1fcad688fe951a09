#pragma once
// The inputs on which the correctly rounded functions are checked: the same
// sequence on every platform (integer generator, exact conversions, and
// IEEE operations only), so the expected results that Linux computes with
// MPFR can be stored once and checked under wine.

#include <cstdint>
#include <string>
#include <vector>

#include "core/maths/CorrectlyRounded.h"

namespace tandrel::crtest {

enum class Function : std::uint8_t { log1p, expm1, cos, tan, pow };
inline constexpr Function kFunctions[] = {Function::log1p, Function::expm1, Function::cos,
                                          Function::tan, Function::pow};

inline const char* name(Function f) {
    switch (f) {
    case Function::log1p: return "log1p";
    case Function::expm1: return "expm1";
    case Function::cos: return "cos";
    case Function::tan: return "tan";
    case Function::pow: return "pow";
    }
    return "";
}

// The inputs the kernel passes, inputs from the whole range, inputs built to
// land near a midpoint between two doubles, the special values, and inputs
// that a search found the fast path unable to round (stored with their
// results in the expected-results file).
enum class CaseSet : std::uint8_t { kernel, whole, nearMidpoint, special, slowPath };
inline constexpr CaseSet kGeneratedSets[] = {CaseSet::kernel, CaseSet::whole, CaseSet::nearMidpoint,
                                             CaseSet::special};

inline const char* name(CaseSet s) {
    switch (s) {
    case CaseSet::kernel: return "kernel";
    case CaseSet::whole: return "whole";
    case CaseSet::nearMidpoint: return "nearMidpoint";
    case CaseSet::special: return "special";
    case CaseSet::slowPath: return "slowPath";
    }
    return "";
}

struct Case {
    double x, y;  // y for pow only
};

inline double evaluate(Function f, Case c) {
    namespace cr = correctlyRounded;
    switch (f) {
    case Function::log1p: return cr::log1p(c.x);
    case Function::expm1: return cr::expm1(c.x);
    case Function::cos: return cr::cos(c.x);
    case Function::tan: return cr::tan(c.x);
    case Function::pow: return cr::pow(c.x, c.y);
    }
    return 0;
}

// Whether the fast path rounds c by itself, without the slow path. Mirrors
// the functions' own order of special cases.
inline bool fastPathDecides(Function f, Case c) {
    namespace d = correctlyRounded::detail;
    const double ax = exact::magnitude(c.x);
    double out;
    switch (f) {
    case Function::log1p:
        if (ax < 0x1p-54 || !(c.x > -1.0) || c.x == __builtin_inf()) return true;
        return d::decide(d::log1pApproximation(c.x), out);
    case Function::expm1:
        if (ax < 0x1p-54 || c.x != c.x || c.x >= 710.0 || c.x < -38.0) return true;
        return d::decide(d::expm1Approximation(c.x), out);
    case Function::cos:
        if (ax < 0x1p-27 || !(ax < __builtin_inf())) return true;
        return d::decide(d::cosApproximation(ax), out);
    case Function::tan:
        if (ax < 0x1p-27 || !(ax < __builtin_inf())) return true;
        return d::decide(d::tanApproximation(ax), out);
    case Function::pow: {
        // The general path only: x > 0 finite, y finite and not an integer.
        if (!(c.x > 0.0) || !(c.x < __builtin_inf()) ||
            !(exact::magnitude(c.y) < __builtin_inf()) || c.x == 1.0 || c.y == 0.0)
            return true;
        if (exact::magnitude(c.y) >= 0x1p52 ||
            static_cast<double>(static_cast<std::int64_t>(c.y)) == c.y)
            return true;
        int outside;
        const d::Approximation a = d::powApproximation(c.x, c.y, outside);
        return outside != 0 || d::decide(a, out);
    }
    }
    return true;
}

// Equal bits, or both not a number.
inline bool sameResult(double a, double b) {
    return exact::bitsOf(a) == exact::bitsOf(b) || (a != a && b != b);
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {  // SplitMix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // In [0, 1), a multiple of 2^-53.
    double unit() { return exact::fromInteger(next() >> 11) * 0x1p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int integer(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    double anyBits() { return exact::fromBits(next()); }
    // A random mantissa with a binary exponent in [lo, hi]; subnormal below -1022.
    double binade(int lo, int hi) {
        const int e = integer(lo, hi);
        const std::uint64_t mantissa = next() & exact::kMantissaBits;
        if (e >= -1022)
            return exact::fromBits(static_cast<std::uint64_t>(e + 1023) << 52 | mantissa);
        return exact::fromBits(mantissa >> (-1022 - e));
    }
    double sign(double v) { return (next() & 1) ? -v : v; }

private:
    std::uint64_t state_;
};

inline std::uint64_t seedOf(Function f, CaseSet s) {
    return 0x5eed0000ull + 16 * static_cast<unsigned>(f) + static_cast<unsigned>(s);
}

namespace detail {

inline constexpr double kShaperExponent = 0.6180339887498949;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kSampleRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000};

// A shaper input: full-scale samples, and quiet ones down to the denormal guard's floor.
inline double sample(Generator& g) {
    if (g.next() % 64 == 0) return 1.0;
    return (g.next() & 1) ? g.uniform(0.0, 1.0) : g.binade(-77, -1);
}

// A crossover control, parameters from -0.25 to 1.5 (out of range included).
inline double control(Generator& g) { return g.uniform(-0.25, 1.5); }

// The split frequency as the crossover design forms it, as a fraction of the rate.
inline double splitFraction(Generator& g) {
    const double hz = correctlyRounded::pow(control(g), 3.0) * 20000.0;
    return hz / kSampleRates[g.next() % 8];
}

inline Case kernelCase(Function f, Generator& g, std::size_t i) {
    switch (f) {
    case Function::log1p: return {-sample(g), 0};
    case Function::expm1: return {kShaperExponent * correctlyRounded::log1p(-sample(g)), 0};
    case Function::cos: return {splitFraction(g) * kTwoPi, 0};
    case Function::tan: {
        double fraction = (i & 1) ? splitFraction(g) : g.uniform(0.00025, 0.4999);
        fraction = fraction < 0.00025 ? 0.00025 : fraction > 0.4999 ? 0.4999 : fraction;
        return {fraction * kPi, 0};
    }
    case Function::pow: {
        if (i % 4 == 0) return {control(g), 3.0};
        const float thresh = static_cast<float>(g.uniform(-0.25, 1.5));
        const double t = 1.0 - static_cast<double>(thresh);
        static constexpr double kExponents[3] = {6.0, 10.0, 12.360679774997898};
        return {t, kExponents[i % 4 - 1]};
    }
    }
    return {};
}

inline Case wholeCase(Function f, Generator& g, std::size_t i) {
    const bool bits = (i & 1) == 0;
    switch (f) {
    case Function::log1p:
        if (bits) return {g.anyBits(), 0};
        return {(i & 2) ? -g.binade(-1074, -1) : g.binade(-1074, 1023), 0};
    case Function::expm1:
        if (bits) return {g.anyBits(), 0};
        return {g.sign(g.binade(-60, 9)), 0};
    case Function::cos:
    case Function::tan:
        if (bits) return {g.anyBits(), 0};
        return {g.sign(g.binade(-30, 1023)), 0};
    case Function::pow:
        switch (i % 6) {
        case 0: return {g.anyBits(), g.anyBits()};
        case 1: {  // results across the whole range, subnormal ones included
            const double x = g.binade(-1074, 1023);
            const int e = exact::exponentField(x) - 1023;
            const double scaleOfLog = e == 0 || e == -1023 ? 1.0 : 1.0 / (e < 0 ? -e : e);
            return {x, g.uniform(-1100.0, 1100.0) * scaleOfLog};
        }
        case 2: {  // x near 1, large y
            const double x = 1.0 + g.sign(g.binade(-52, -10));
            return {x, g.sign(g.binade(0, 60))};
        }
        case 3: return {g.sign(g.binade(-20, 20)), static_cast<double>(g.integer(-80, 80))};
        case 4: return {g.sign(g.binade(-1074, 1023)), static_cast<double>(g.integer(-1100, 1100))};
        default: return {g.binade(-3, 3), g.uniform(-40.0, 40.0)};
        }
    }
    return {};
}

// An approximate cube root by Newton's iteration: deterministic, and close
// enough to start a scan of neighbours.
inline double cubeRoot(double a) {
    double y = 1.0;
    int e = (exact::exponentField(a) - 1023) / 3;
    y = exact::powerOfTwo(e);
    for (int i = 0; i < 60; ++i) y = y - (y * y * y - a) / (3.0 * y * y);
    return y;
}

inline void neighbours(std::vector<Case>& out, double x0, double y, int count) {
    double x = x0;
    for (int k = 0; k < count; ++k) x = exact::fromBits(exact::bitsOf(x) - 1);
    for (int k = -count; k <= count; ++k) {
        out.push_back({x, y});
        x = exact::fromBits(exact::bitsOf(x) + 1);
    }
}

// Taylor structure near zero: f(x) = x + c x^n + ..., where c x^n is a
// fraction of an ulp of x that changes by only 2^-50 ulp or so from one x
// to the next, so it comes that close to (m + 1/2) ulp for the x nearest to
// the root of c x^n = (m + 1/2) ulp. Likewise 1 - x^2/2 for cos just below 1.
inline std::vector<Case> nearMidpointCases(Function f) {
    std::vector<Case> out;
    switch (f) {
    case Function::log1p:
    case Function::expm1:
        // x^2/2 = (m + 1/2) 2^(e-52) for x in [2^e, 2^(e+1)): x^2 = (2m + 1) 2^(e-52).
        for (int e = -53; e <= -44; ++e)
            for (int odd = 1; odd < 2 * 64; odd += 2) {
                const double square = odd * exact::powerOfTwo(e - 52);
                if (square < exact::powerOfTwo(2 * e) || square >= exact::powerOfTwo(2 * e + 2))
                    continue;
                const double x0 = __builtin_sqrt(square);
                neighbours(out, x0, 0, 2);
                neighbours(out, -x0, 0, 2);
            }
        break;
    case Function::tan:
        // x^3/3 = (m + 1/2) 2^(e-52): x^3 = 3 (2m + 1) 2^(e-53).
        for (int e = -27; e <= -22; ++e)
            for (int odd = 1; odd < 2 * 48; odd += 2) {
                const double cube = 3.0 * odd * exact::powerOfTwo(e - 53);
                if (cube < exact::powerOfTwo(3 * e) || cube >= exact::powerOfTwo(3 * e + 3))
                    continue;
                const double x0 = cubeRoot(cube);
                neighbours(out, x0, 0, 2);
                neighbours(out, -x0, 0, 2);
            }
        break;
    case Function::cos:
        // 1 - x^2/2 = 1 - (2m + 1) 2^-54: x^2 = (2m + 1) 2^-53.
        for (int odd = 1; odd < 2 * 600; odd += 2)
            neighbours(out, __builtin_sqrt(odd * 0x1p-53), 0, 2);
        break;
    case Function::pow: {
        // Exact midpoints: z^2 with z odd of 27 bits, z^3 of 18 bits (54 bits
        // each, odd), as x^2, x^3, and (z^2)^1.5; scaled to the subnormal
        // range and near overflow; with negative bases and neighbours.
        Generator g(0x9a1d);
        for (int i = 0; i < 300; ++i) {
            const double z27 = exact::fromInteger((g.next() % (0x8000000ull - 0x5a82800ull)) | 1) +
                               static_cast<double>(0x5a82800ull);
            const double z18 = exact::fromInteger((g.next() % (0x40000ull - 0x32cc0ull)) | 1) +
                               static_cast<double>(0x32cc0ull);
            const int scale = g.integer(-560, 500);
            const double x2 = z27 * exact::powerOfTwo(scale - 27);
            const double x3 = z18 * exact::powerOfTwo(scale / 2 - 18);
            neighbours(out, (i & 1) ? -x2 : x2, 2.0, 1);
            neighbours(out, (i & 1) ? -x3 : x3, 3.0, 1);
            out.push_back({z18 * z18 * exact::powerOfTwo(2 * (scale / 3) - 36), 1.5});
            out.push_back({-x3, -3.0});
        }
        break;
    }
    }
    return out;
}

inline std::vector<Case> specialCases(Function f) {
    const double inf = __builtin_inf(), nan = __builtin_nan("");
    const double subnormal = 0x1p-1074, largest = 0x1.fffffffffffffp1023,
                 smallestNormal = 0x1p-1022;
    std::vector<double> xs = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, subnormal,
                              -subnormal, smallestNormal, -smallestNormal, largest, -largest,
                              0x1p-54, -0x1p-54, 0x1.fffffffffffffp-55, 0x1p-27,
                              0x1.fffffffffffffp-28, 0x1p-7, -0x1p-7, 0x1.fffffffffffffp-8,
                              709.782712893384, 709.7827128933841, 710.0, -37.5, -38.0,
                              -38.000000000000007, -0.9999999999999999, 0x1.921fb54442d18p-1,
                              0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1,
                              // the double nearest a multiple of pi/2
                              0x1.6ac5b262ca1ffp+849, 6381956970095103.0 * 0x1p797};
    std::vector<Case> out;
    if (f != Function::pow) {
        for (double x : xs) out.push_back({x, 0});
        return out;
    }
    const std::vector<double> ys = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 0.5, -0.5, 1.5, inf,
                                    -inf, nan, 0x1p53, -0x1p53, 0x1p53 + 2, 9007199254740991.0,
                                    -9007199254740991.0, 1e300, -1e300, 64.0, 65.0, 6.0, 10.0,
                                    12.360679774997898, subnormal,
                                    // the last non-integer, the odd integer above it
                                    0x1p52 + 0.5, 0x1p52 + 1,
                                    // where y ln x once overflowed for x = -1
                                    0x1p997, -0x1p997, 0x1.8p1000, largest, -largest};
    const std::vector<double> bases = {0.0,
                                       -0.0,
                                       inf,
                                       -inf,
                                       nan,
                                       1.0,
                                       -1.0,
                                       0.5,
                                       -0.5,
                                       2.0,
                                       -2.0,
                                       -8.0,
                                       subnormal,
                                       -subnormal,
                                       largest,
                                       -largest,
                                       0.9999999999999999,
                                       1.0000000000000002,
                                       -0.125,
                                       1.25,
                                       -0.25,
                                       1.5};
    for (double x : bases)
        for (double y : ys) out.push_back({x, y});
    return out;
}

}  // namespace detail

// The inputs of a set; `count` applies to the random sets (kernel, whole).
inline std::vector<Case> cases(Function f, CaseSet s, std::size_t count) {
    switch (s) {
    case CaseSet::nearMidpoint: return detail::nearMidpointCases(f);
    case CaseSet::special: return detail::specialCases(f);
    default: break;
    }
    Generator g(seedOf(f, s));
    std::vector<Case> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(s == CaseSet::kernel ? detail::kernelCase(f, g, i)
                                           : detail::wholeCase(f, g, i));
    return out;
}

}  // namespace tandrel::crtest
