// Nanoseconds per call of the correctly rounded functions against the C
// library's, on the inputs the kernel passes them: the shaper's log1p and
// expm1, the crossover design's cos and tan, pow with the dynamics' and the
// design's exponents.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/maths/CorrectlyRounded.h"

namespace tandrel {
namespace {

namespace cr = correctlyRounded;

constexpr std::size_t kInputs = 4096;

// Uniform in [lo, hi), from a fixed integer sequence.
std::vector<double> uniformInputs(double lo, double hi) {
    std::vector<double> v(kInputs);
    std::uint64_t state = 0x1234567u;
    for (double& x : v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        x = lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
    }
    return v;
}

template <class F>
void calls(benchmark::State& state, const std::vector<double>& inputs, F f) {
    for (auto _ : state) {
        double sum = 0;
        for (double x : inputs) sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}

constexpr double kShaperExponent = 0.6180339887498949;

const std::vector<double>& shaperSamples() {
    static const std::vector<double> v = uniformInputs(0.0, 1.0);
    return v;
}
const std::vector<double>& shaperExponents() {  // expm1's arguments
    static const std::vector<double> v = [] {
        std::vector<double> e = shaperSamples();
        for (double& x : e) x = kShaperExponent * cr::log1p(-x);
        return e;
    }();
    return v;
}

#define TANDREL_PAIR(name, inputs, ours, library)                                 \
    void name##_correctlyRounded(benchmark::State& s) { calls(s, inputs, ours); } \
    void name##_library(benchmark::State& s) { calls(s, inputs, library); }       \
    BENCHMARK(name##_correctlyRounded);                                           \
    BENCHMARK(name##_library);

TANDREL_PAIR(
    log1p, shaperSamples(), [](double x) { return cr::log1p(-x); },
    [](double x) { return std::log1p(-x); })
TANDREL_PAIR(
    expm1, shaperExponents(), [](double x) { return cr::expm1(x); },
    [](double x) { return std::expm1(x); })
// The shaper's curve as the double path forms it, both functions in one chain.
TANDREL_PAIR(
    shaper, shaperSamples(), [](double x) { return -cr::expm1(kShaperExponent * cr::log1p(-x)); },
    [](double x) { return -std::expm1(kShaperExponent * std::log1p(-x)); })
TANDREL_PAIR(
    cos, uniformInputs(0.0, 3.2), [](double x) { return cr::cos(x); },
    [](double x) { return std::cos(x); })
TANDREL_PAIR(
    tan, uniformInputs(0.0007, 1.5705), [](double x) { return cr::tan(x); },
    [](double x) { return std::tan(x); })
TANDREL_PAIR(
    pow_3, uniformInputs(-0.25, 1.5), [](double x) { return cr::pow(x, 3.0); },
    [](double x) { return std::pow(x, 3.0); })
TANDREL_PAIR(
    pow_6, uniformInputs(0.0, 1.25), [](double x) { return cr::pow(x, 6.0); },
    [](double x) { return std::pow(x, 6.0); })
TANDREL_PAIR(
    pow_10, uniformInputs(0.0, 1.25), [](double x) { return cr::pow(x, 10.0); },
    [](double x) { return std::pow(x, 10.0); })
TANDREL_PAIR(
    pow_12_36, uniformInputs(0.0, 1.25), [](double x) { return cr::pow(x, 12.360679774997898); },
    [](double x) { return std::pow(x, 12.360679774997898); })

}  // namespace
}  // namespace tandrel

BENCHMARK_MAIN();
