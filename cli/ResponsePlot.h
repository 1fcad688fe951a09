#pragma once
// The equaliser's magnitude response, measured from the band network itself:
// its impulse response at the block's designed coefficients, transformed at
// log-spaced frequencies, and drawn as an SVG.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "params/ParameterTable.h"

namespace tandrel::cli {

inline constexpr double kPlotLowestHz = 20.0;
inline constexpr double kPlotHighestHz = 20000.0;

struct ResponseCurve {
    double sampleRate = 0.0;
    std::vector<double> hz;
    std::vector<double> db;
    std::array<double, 3> splitHz{};  // high, middle and low split
};

// `sampleRate` as a VST host hands it over. Frequencies run from 20 Hz to
// 20 kHz or to just below half the rate, whichever is lower.
ResponseCurve measureResponse(const ParameterValues& values, float sampleRate,
                              std::size_t points = 400);

std::string responseSvg(const ResponseCurve& curve, const ParameterValues& values);

// Measures and writes the plot; throws a CliError naming `path` on failure.
void writeResponsePlot(const std::string& path, const ParameterValues& values, float sampleRate);

}  // namespace tandrel::cli
