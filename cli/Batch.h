#pragma once
// Several files at once, each on its own kernel, in parallel.

#include <optional>
#include <string>
#include <vector>

#include "cli/Render.h"

namespace tandrel::cli {

struct FileJob {
    std::string input;
    std::string output;
};

struct FileOutcome {
    std::optional<RenderReport> report;  // set on success
    std::string error;                   // one line, on failure
};

// Every kernel is created and reset on the calling thread right after
// srand(seed), in job order, before any worker starts: the C library's
// generator is process-wide, so this gives each file exactly the noise seeds
// of a lone render, whatever `threads` is. Outcomes come back in job order.
std::vector<FileOutcome> renderBatch(const std::vector<FileJob>& jobs,
                                     const RenderSettings& settings, unsigned seed,
                                     unsigned threads, bool showProgress);

}  // namespace tandrel::cli
