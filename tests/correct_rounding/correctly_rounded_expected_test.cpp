// The correctly rounded functions of this build against the results that
// Linux computed with MPFR (expected_results.bin): the check that runs on
// every platform, under wine for the Windows builds.
#include <gtest/gtest.h>

#include "ExpectedResults.h"

namespace tandrel::crtest {
namespace {

TEST(CorrectlyRoundedExpected, EveryStoredResultMatches) {
    const std::vector<ExpectedSection> sections = readExpected(TANDREL_EXPECTED_RESULTS);
    ASSERT_FALSE(sections.empty()) << "cannot read " << TANDREL_EXPECTED_RESULTS;
    std::size_t total = 0;
    for (const ExpectedSection& s : sections) {
        const std::vector<Case> inputs =
            s.set == CaseSet::slowPath ? s.inputs : cases(s.function, s.set, s.results.size());
        ASSERT_EQ(inputs.size(), s.results.size());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const double got = evaluate(s.function, inputs[i]),
                         want = exact::fromBits(s.results[i]);
            if (!sameResult(got, want) && ++mismatches <= 5)
                ADD_FAILURE() << name(s.function) << " " << name(s.set) << " (" << std::hexfloat
                              << inputs[i].x << ", " << inputs[i].y << "): " << got << ", not "
                              << want;
        }
        EXPECT_EQ(mismatches, 0u) << name(s.function) << " " << name(s.set) << ", of "
                                  << inputs.size();
        total += inputs.size();
    }
    EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace tandrel::crtest
