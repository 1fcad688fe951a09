// Writes expected_results.bin (see ExpectedResults.h): MPFR's correctly
// rounded results on the generated case sets, and a set of inputs that a
// search found the fast paths unable to round, for the builds without MPFR.
//   cmake --build --preset release --target generate_expected_results
//   build/release/tests/correct_rounding/generate_expected_results
//       tests/correct_rounding/expected_results.bin   (one command line)
#include <cstdio>

#include "ExpectedResults.h"
#include "MpfrReference.h"

using namespace tandrel::crtest;

namespace {

constexpr std::size_t kRandomCount = 8000;   // per function, kernel and whole sets
constexpr std::size_t kSlowPathCount = 300;  // per function
constexpr std::uint64_t kSearchLimit = 400000000;

// Kernel and whole-range inputs, other seeds, until enough go to the slow path.
std::vector<Case> searchSlowPath(Function f) {
    Generator g(0x51077a7 + static_cast<unsigned>(f));
    std::vector<Case> found;
    for (std::uint64_t i = 0; i < kSearchLimit && found.size() < kSlowPathCount; ++i) {
        const Case c = (i & 1) ? detail::kernelCase(f, g, i >> 1) : detail::wholeCase(f, g, i >> 1);
        if (!fastPathDecides(f, c)) found.push_back(c);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s expected_results.bin\n", argv[0]);
        return 2;
    }
    std::vector<ExpectedSection> sections;
    for (Function f : kFunctions) {
        for (CaseSet s : kGeneratedSets) {
            ExpectedSection section{f, s, {}, {}};
            for (const Case& c : cases(f, s, kRandomCount))
                section.results.push_back(tandrel::exact::bitsOf(mpfrReference(f, c)));
            std::printf("%s %s: %zu\n", name(f), name(s), section.results.size());
            sections.push_back(std::move(section));
        }
        ExpectedSection slow{f, CaseSet::slowPath, searchSlowPath(f), {}};
        for (const Case& c : slow.inputs)
            slow.results.push_back(tandrel::exact::bitsOf(mpfrReference(f, c)));
        std::printf("%s slowPath: %zu\n", name(f), slow.results.size());
        sections.push_back(std::move(slow));
    }
    if (!writeExpected(argv[1], sections)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
}
