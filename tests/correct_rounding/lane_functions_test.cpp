// The input shaper's lane functions (ln(1 - x) and e^t - 1 below zero)
// against MPFR: their fast paths' error bounds at 400 bits, and their
// results on every lane type, bit for bit, including the lanes that fall
// back to the one-value functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MpfrReference.h"
#include "core/lanes/CorrectlyRoundedLanes.h"
#include "core/lanes/ProcessorFeatures.h"

namespace tandrel::crtest {
namespace {

namespace cr = correctlyRounded;

std::size_t randomCount(std::size_t fallback) {
    const char* v = std::getenv("TANDREL_CR_CASES");
    return v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

constexpr double kShaperExponent = 0.6180339887498949;

// Inputs of ln(1 - x): shaper magnitudes, the whole of (0, 1) by binades,
// and the edges of the small-x branch and of the table's intervals.
std::vector<double> complementInputs(std::size_t count) {
    Generator g(0xc0117);
    std::vector<double> xs;
    for (std::size_t i = 0; i < count; ++i) {
        double x = 0;
        switch (i % 4) {
        case 0: x = g.uniform(0.0, 1.0); break;
        case 1: x = g.binade(-80, -1); break;
        case 2:  // about the small-x branch's edge, and the last interval above it
            x = (g.next() & 1) ? 0x1p-10 * (1.0 + g.sign(g.binade(-60, -1)))
                               : g.uniform(0x1p-10, 0x1p-8);
            break;
        case 3: {  // 1 - x at an interval edge m = 1 + j/512 of some binade
            const double edge =
                (1.0 + g.integer(0, 512) / 512.0) * exact::powerOfTwo(g.integer(-53, -1));
            x = 1.0 - (edge + g.sign(g.binade(-110, -60)));
            break;
        }
        }
        if (x > 0.0 && x < 1.0) xs.push_back(x);
    }
    xs.insert(xs.end(), {0x1p-1074, 0x1p-54, 0x1.fffffffffffffp-1, 0.5, 0x1p-10,
                         0x1.fffffffffffffp-11, 0.25});
    return xs;
}

// Inputs of e^t - 1 below zero: the shaper's exponents, the whole of
// [-38, 0) uniformly and by binades, and the edges of the reduction.
std::vector<double> belowZeroInputs(std::size_t count) {
    Generator g(0xe0117);
    std::vector<double> ts;
    for (std::size_t i = 0; i < count; ++i) {
        double t = 0;
        switch (i % 4) {
        case 0: {
            const double x = (g.next() & 1) ? g.uniform(0.0, 1.0) : g.binade(-77, -1);
            t = kShaperExponent * cr::log1p(-x);
            break;
        }
        case 1: t = g.uniform(-38.0, 0.0); break;
        case 2: t = -g.binade(-80, 5); break;
        case 3:  // half-way between multiples of ln2/256, where the reduction rounds k
            t = -(g.integer(0, 14000) + 0.5) * 0x1.62e42fefa39efp-9 + g.sign(g.binade(-70, -40));
            break;
        }
        if (t >= -38.0 && t < 0.0) ts.push_back(t);
    }
    ts.insert(ts.end(), {-38.0, -0x1p-1074, -0x1p-54, -0x1.62e42fefa39efp-10, -0.5, -22.7});
    return ts;
}

struct LaneFunction {
    const char* name;
    Function reference;  // log1p of -x, or expm1 of t
    double (*referenceInput)(double);
    std::vector<double> (*inputs)(std::size_t);
    cr::LaneApproximation<double> (*approximation)(double);
    double (*onLanes)(double);
};

double negated(double x) { return -x; }
double same(double x) { return x; }

const LaneFunction kLaneFunctions[] = {
    {"logOfComplement", Function::log1p, negated, complementInputs,
     [](double x) { return cr::logOfComplementApproximation(x); },
     [](double x) { return cr::logOfComplement(x); }},
    {"expm1BelowZero", Function::expm1, same, belowZeroInputs,
     [](double t) { return cr::expm1BelowZeroApproximation(t); },
     [](double t) { return cr::expm1BelowZero(t); }},
};

class LaneFunctionTest : public testing::TestWithParam<LaneFunction> {};

TEST_P(LaneFunctionTest, FastPathBoundHolds) {
    const LaneFunction& f = GetParam();
    mpfr_t exactValue;
    mpfr_init2(exactValue, 400);
    std::size_t violations = 0, undecided = 0;
    const std::vector<double> inputs = f.inputs(randomCount(500000));
    for (const double v : inputs) {
        const cr::LaneApproximation<double> a = f.approximation(v);
        undecided += !cr::laneDetail::decided(a.hi, a.lo, a.err);
        mpfrEvaluate(f.reference, {f.referenceInput(v), 0}, exactValue);
        // scale is 2^K, a normal power of two.
        const int k = exact::exponentField(a.scale) - 1023;
        double error;
        if (!withinBound(exactValue, a.hi, a.lo, a.err, k, error) && ++violations <= 10)
            ADD_FAILURE() << f.name << "(" << std::hexfloat << v << "): error " << error
                          << " above its bound " << a.err * a.scale;
    }
    mpfr_clear(exactValue);
    EXPECT_EQ(violations, 0u) << "of " << inputs.size();
    // The fast path decides nearly every input; the rest is the slow one-value function.
    EXPECT_LT(undecided, inputs.size() / 100) << "of " << inputs.size();
}

// f on eight consecutive inputs, in each lane type.
using OnEight = std::function<void(const double*, double*)>;

template <class V, class F>
TANDREL_LANE_FORMULA void onLanes(const double* in, double* out, F f) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
    for (std::size_t i = 0; i < 8; i += kLanes) {
        V v;
        std::memcpy(&v, in + i, sizeof v);
        const V y = f(v);
        std::memcpy(out + i, &y, sizeof y);
    }
}

// The lane function, log or exp, on eight inputs in registers of V.
template <bool kLog, class V>
TANDREL_LANE_FORMULA void onRegistersOf(const double* in, double* out) {
    onLanes<V>(
        in, out, [](V v) __attribute__((always_inline)) {
            if constexpr (kLog)
                return cr::logOfComplement(v);
            else
                return cr::expm1BelowZero(v);
        });
}
#if TANDREL_X86
// The quad and octet forms are built for their instruction sets as a
// whole: a quad or an octet crosses no call.
template <bool kLog>
TANDREL_AVX2 void onQuads(const double* in, double* out) {
    onRegistersOf<kLog, lanes::Quad>(in, out);
}
template <bool kLog>
TANDREL_AVX512 void onOctets(const double* in, double* out) {
    onRegistersOf<kLog, lanes::Octet>(in, out);
}
#endif

std::vector<std::pair<std::string, OnEight>> laneTypes(const LaneFunction& f) {
    const bool log = f.reference == Function::log1p;
    std::vector<std::pair<std::string, OnEight>> types = {
        {"double",
         [f](const double* in, double* out) {
             for (int i = 0; i < 8; ++i) out[i] = f.onLanes(in[i]);
         }},
        {"Pair", log ? onRegistersOf<true, lanes::Pair> : onRegistersOf<false, lanes::Pair>}};
#if TANDREL_X86
    if (processorHasAvx2()) types.push_back({"Quad", log ? onQuads<true> : onQuads<false>});
    if (processorHasAvx512()) types.push_back({"Octet", log ? onOctets<true> : onOctets<false>});
#endif
    return types;
}

TEST_P(LaneFunctionTest, EveryLaneTypeMatchesMpfr) {
    const LaneFunction& f = GetParam();
    std::vector<double> inputs = f.inputs(randomCount(500000));
    while (inputs.size() % 8) inputs.push_back(inputs.back());
    std::vector<double> want(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        want[i] = mpfrReference(f.reference, {f.referenceInput(inputs[i]), 0});
    for (const auto& [type, run] : laneTypes(f)) {
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < inputs.size(); i += 8) {
            double got[8];
            run(&inputs[i], got);
            for (int k = 0; k < 8; ++k)
                if (!sameResult(got[k], want[i + k]) && ++mismatches <= 10)
                    ADD_FAILURE() << type << " " << f.name << "(" << std::hexfloat << inputs[i + k]
                                  << ") = " << got[k] << ", not " << want[i + k];
        }
        EXPECT_EQ(mismatches, 0u) << type << ", of " << inputs.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, LaneFunctionTest, testing::ValuesIn(kLaneFunctions),
                         [](const testing::TestParamInfo<LaneFunction>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tandrel::crtest
