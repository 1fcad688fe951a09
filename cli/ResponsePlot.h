#pragma once
// The equaliser's magnitude response, measured from the band network itself:
// its impulse response at the block's designed coefficients, transformed at
// log-spaced frequencies, and drawn as an SVG.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "params/ParameterTable.h"

namespace tandrel::cli {

inline constexpr double kPlotLowestHz = 20.0;
inline constexpr double kPlotHighestHz = 20000.0;

// The plot's top: 20 kHz, or just below half the rate where that is lower.
inline double plotTopHz(double sampleRate) { return std::min(kPlotHighestHz, 0.499 * sampleRate); }

struct ResponseCurve {
    double sampleRate = 0.0;
    std::vector<double> hz;
    std::vector<double> db;
    std::array<double, 3> splitHz{};  // high, middle and low split
};

// The band network's response at one setting: its impulse response at the
// block's designed coefficients, which the plot and the setting's description
// both read. `sampleRate` as the kernel widens it.
class MeasuredResponse {
public:
    MeasuredResponse(const ParameterValues& values, double sampleRate);

    double sampleRate() const { return sampleRate_; }
    // Where the sections of the high, middle and low split cut, after their clamp.
    const std::array<double, 3>& splitHz() const { return splitHz_; }
    double dbAt(double hz) const;

private:
    double sampleRate_;
    std::array<double, 3> splitHz_;
    std::vector<double> impulse_;
};

// `sampleRate` as a VST host hands it over. Frequencies run from 20 Hz to
// the plot's top.
ResponseCurve measureResponse(const ParameterValues& values, float sampleRate,
                              std::size_t points = 400);

std::string responseSvg(const ResponseCurve& curve, const ParameterValues& values);

// Measures and writes the plot; throws a CliError naming `path` on failure.
void writeResponsePlot(const std::string& path, const ParameterValues& values, float sampleRate);

}  // namespace tandrel::cli
