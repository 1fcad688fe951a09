// The correctly rounded functions against MPFR, bit for bit, on the inputs
// the kernel passes, on the whole range, near midpoints and on the special
// values; the slow paths on their own; and the fast paths' error bounds.
// TANDREL_CR_CASES sets the count of each random set (500000 by default) for
// a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ExpectedResults.h"
#include "MpfrReference.h"

namespace tandrel::crtest {
namespace {

// The count is read before the callers scale it, so TANDREL_CR_CASES=1000000 gives 50000 slow-path
// inputs (a twentieth) and 250000 bound checks (a quarter). Text without leading digits parses as
// 0.
std::size_t randomCount(std::size_t fallback) {
    const char* v = std::getenv("TANDREL_CR_CASES");
    return v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

std::string describe(Function f, Case c, double got, double want) {
    // Hex floats print every bit of a double, so a reported case can be replayed exactly. The
    // longest %a text is 24 characters; four of them and the 16 of the pow pattern make 112, which
    // fits.
    char text[160];
    if (f == Function::pow)
        std::snprintf(text, sizeof text, "pow(%a, %a) = %a, not %a", c.x, c.y, got, want);
    else
        std::snprintf(text, sizeof text, "%s(%a) = %a, not %a", name(f), c.x, got, want);
    return text;
}

// Checks every case, reports the first few mismatches and their count.
template <class Compute>
void expectMatchesMpfr(Function f, const std::vector<Case>& inputs, Compute compute) {
    std::size_t mismatches = 0;
    for (const Case& c : inputs) {
        // The computation is passed in so that the public functions and the bare slow paths go
        // through the same comparison.
        const double got = compute(c), want = mpfrReference(f, c);
        // The increment runs on every mismatch, since it follows the failed comparison; only the
        // printing stops after ten.
        if (!sameResult(got, want) && ++mismatches <= 10)
            ADD_FAILURE() << describe(f, c, got, want);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << inputs.size() << " inputs";
}

struct SetParam {
    Function function;
    CaseSet set;
};

class CorrectlyRoundedTest : public testing::TestWithParam<SetParam> {};

TEST_P(CorrectlyRoundedTest, MatchesMpfr) {
    const Function f = GetParam().function;
    expectMatchesMpfr(f, cases(f, GetParam().set, randomCount(500000)),
                      [f](Case c) { return evaluate(f, c); });
}

// Pairs each function with each generated set, so that every pair is a separate test and a failure
// names both.
std::vector<SetParam> allSets() {
    std::vector<SetParam> out;
    for (Function f : kFunctions)
        for (CaseSet s : kGeneratedSets) out.push_back({f, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sets, CorrectlyRoundedTest, testing::ValuesIn(allSets()),
                         [](const testing::TestParamInfo<SetParam>& info) {
                             // Googletest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, hence function_set.
                             return std::string(name(info.param.function)) + "_" +
                                    name(info.param.set);
                         });

// The slow paths, which few random inputs reach, on inputs of their own:
// each function's kernel and whole-range inputs within its slow path's domain.
class SlowPathTest : public testing::TestWithParam<Function> {};

TEST_P(SlowPathTest, MatchesMpfr) {
    namespace d = correctlyRounded::detail;
    const Function f = GetParam();
    std::vector<Case> inputs;
    // A fixed seed, different for each function, makes a failing run repeatable.
    Generator g(0x510 + static_cast<unsigned>(f));
    const std::size_t count = randomCount(500000) / 20;
    // The loop ends on accepted inputs, not on tries, so a rejected case is replaced by a later
    // one. Odd tries draw kernel inputs, even ones the whole range.
    for (std::size_t i = 0; inputs.size() < count; ++i) {
        const Case c = (i & 1) ? detail::kernelCase(f, g, i) : detail::wholeCase(f, g, i);
        const double ax = exact::magnitude(c.x);
        bool inDomain = false;
        // The slow paths are called directly below, so inputs outside their domain must be dropped
        // here. A NaN fails these comparisons and is dropped too.
        switch (f) {
        case Function::log1p:
            inDomain = ax >= 0x1p-54 && c.x > -1.0 && c.x < __builtin_inf();
            break;
        // Below -38, e^x is under 2^-54, so e^x - 1 rounds to -1. The largest finite double is
        // about e^709.78, so the last stretch before 710 also covers overflow.
        case Function::expm1: inDomain = ax >= 0x1p-54 && c.x >= -38.0 && c.x < 710.0; break;
        // Under 2^-27, x*x/2 is below 2^-55, so cos x rounds to 1 and tan x to x.
        case Function::cos:
        case Function::tan: inDomain = ax >= 0x1p-27 && ax < __builtin_inf(); break;
        case Function::pow: {
            // Starts at 1 so that an input that never reaches powApproximation counts as outside.
            // Only the flag is wanted from that call; the approximation itself is discarded.
            int outside = 1;
            if (c.x > 0.0 && c.x < __builtin_inf() && exact::magnitude(c.y) < __builtin_inf() &&
                c.y != 0.0)
                d::powApproximation(c.x, c.y, outside);
            inDomain = outside == 0;
            break;
        }
        }
        // cosSlow and tanSlow are given |x|. Storing the magnitude in the case makes MPFR evaluate
        // the same argument, which matters for tan, whose sign follows x.
        if (inDomain) inputs.push_back(f == Function::cos || f == Function::tan ? Case{ax, 0} : c);
    }
    expectMatchesMpfr(f, inputs, [f](Case c) {
        switch (f) {
        case Function::log1p: return d::log1pSlow(c.x);
        case Function::expm1: return d::expm1Slow(c.x);
        case Function::cos: return d::cosSlow(c.x);
        case Function::tan: return d::tanSlow(c.x);
        case Function::pow: return d::powSlow(c.x, c.y);
        }
        // Not reached for the functions listed, as each case returns; it gives the lambda a value
        // on every path.
        return 0.0;
    });
}

INSTANTIATE_TEST_SUITE_P(Functions, SlowPathTest, testing::ValuesIn(kFunctions),
                         [](const testing::TestParamInfo<Function>& info) {
                             return name(info.param);
                         });

// Each fast path's bound holds: |exact - 2^scale (hi + lo)| <= 2^scale err,
// the exact value from MPFR at 400 bits.
class FastPathBoundTest : public testing::TestWithParam<Function> {};

TEST_P(FastPathBoundTest, Holds) {
    namespace d = correctlyRounded::detail;
    const Function f = GetParam();
    Generator g(0xb0 + static_cast<unsigned>(f));
    const std::size_t count = randomCount(500000) / 4;
    mpfr_t exactValue;
    // Initialised once and reused for each input. mpfrEvaluate rounds to this precision, and with
    // no double exponent range set here the reference is not rounded to a subnormal.
    mpfr_init2(exactValue, 400);
    std::size_t checked = 0, violations = 0;
    // Inside the switch, continue skips to the next try without counting it, while break goes on
    // to the check. The try number still advances, so the two input kinds keep alternating.
    for (std::size_t i = 0; checked < count; ++i) {
        const Case c = (i & 1) ? detail::kernelCase(f, g, i) : detail::wholeCase(f, g, i);
        const double ax = exact::magnitude(c.x);
        d::Approximation a{};
        switch (f) {
        case Function::log1p:
            // The negated form also skips a NaN, for which every comparison is false.
            if (!(ax >= 0x1p-54 && c.x > -1.0 && c.x < __builtin_inf())) continue;
            a = d::log1pApproximation(c.x);
            break;
        case Function::expm1:
            if (!(ax >= 0x1p-54 && c.x >= -38.0 && c.x < 710.0)) continue;
            a = d::expm1Approximation(c.x);
            break;
        case Function::cos:
            if (!(ax >= 0x1p-27 && ax < __builtin_inf())) continue;
            a = d::cosApproximation(ax);
            break;
        case Function::tan:
            if (!(ax >= 0x1p-27 && ax < __builtin_inf())) continue;
            a = d::tanApproximation(ax);
            break;
        case Function::pow: {
            if (!(c.x > 0.0 && c.x < __builtin_inf() && exact::magnitude(c.y) < __builtin_inf() &&
                  c.y != 0.0))
                continue;
            int outside;
            a = d::powApproximation(c.x, c.y, outside);
            // Dropped before checked is incremented, so the total covers only approximations whose
            // bound was tested.
            if (outside) continue;
            break;
        }
        }
        ++checked;
        // The approximation was taken at |x|, so the reference must be too; otherwise tan of a
        // negative input would differ by twice its value.
        const Case input = f == Function::cos || f == Function::tan ? Case{ax, 0} : c;
        mpfrEvaluate(f, input, exactValue);
        double error;
        // hi, lo and err are passed unscaled and withinBound applies the scale to all of them:
        // with scale 3, 8(hi + lo) must lie within 8 err of the exact value.
        if (!withinBound(exactValue, a.hi, a.lo, a.err, a.scale, error) && ++violations <= 10)
            ADD_FAILURE() << name(f) << "(" << std::hexfloat << c.x << ", " << c.y << "): error "
                          << error << " above its bound " << a.err;
    }
    mpfr_clear(exactValue);
    EXPECT_EQ(violations, 0u) << "of " << checked << " approximations";
}

INSTANTIATE_TEST_SUITE_P(Functions, FastPathBoundTest, testing::ValuesIn(kFunctions),
                         [](const testing::TestParamInfo<Function>& info) {
                             return name(info.param);
                         });

// The stored expected results are MPFR's: the file is current.
TEST(ExpectedResultsFile, HoldsMpfrResults) {
    const std::vector<ExpectedSection> sections = readExpected(TANDREL_EXPECTED_RESULTS);
    // Without this stop, a missing or malformed file would give no sections and the loop would
    // pass having compared nothing.
    ASSERT_FALSE(sections.empty()) << TANDREL_EXPECTED_RESULTS;
    for (const ExpectedSection& s : sections) {
        // Generated inputs are rebuilt from the number of stored results, so a change to the
        // generators shows up here as stale results as well.
        const std::vector<Case> inputs =
            s.set == CaseSet::slowPath ? s.inputs : cases(s.function, s.set, s.results.size());
        // Both vectors are indexed together below, so a length mismatch must end the test first.
        ASSERT_EQ(inputs.size(), s.results.size()) << name(s.function) << " " << name(s.set);
        std::size_t stale = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            stale +=
                !sameResult(exact::fromBits(s.results[i]), mpfrReference(s.function, inputs[i]));
        EXPECT_EQ(stale, 0u) << name(s.function) << " " << name(s.set)
                             << ": regenerate the file with generate_expected_results";
    }
}

}  // namespace
}  // namespace tandrel::crtest
