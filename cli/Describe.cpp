/*
 * Builds a text of one sample-rate line followed by a line for each parameter in table order, with
 * its name and value to six significant digits.
 */
#include "cli/Describe.h"

#include <cstdio>

namespace tandrel::cli {

std::string describeSetting(const ParameterValues& values, double sampleRate) {
    char line[96];
    std::snprintf(line, sizeof line, "at %.0f Hz\n", sampleRate);
    std::string text = line;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        std::snprintf(line, sizeof line, "%-6s  %.6g\n", kParameters[i].name,
                      static_cast<double>(values[i]));
        text += line;
    }
    return text;
}

}  // namespace tandrel::cli
