/*
 * Formats the renderer's messages as strings and prints nothing itself. The progress line gives
 * its bar the columns that the numbers leave over, and the summary line builds its input and
 * output halves with one shared helper.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tandrel::cli {

std::string progressLine(double fraction, double speed, double secondsLeft, int width) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    char tail[64];
    if (speed > 0.0 && std::isfinite(secondsLeft)) {
        // Rounding before the split into minutes and seconds turns 59.6 into 1:00; rounding the
        // seconds alone would give 0:60.
        const long left = std::lround(std::max(0.0, secondsLeft));
        std::snprintf(tail, sizeof tail, " %3d%%  %6.1fx  %ld:%02ld left",
                      static_cast<int>(fraction * 100.0), speed, left / 60, left % 60);
    } else {
        std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(fraction * 100.0));
    }
    // The 3 covers both brackets and one spare column. At width 80 a 25-character tail leaves 52
    // cells, of which 0.45 fills 23, for 79 columns in all. The bar keeps at least 10 cells, so a
    // very narrow width is exceeded.
    const int barWidth = std::max(10, width - static_cast<int>(std::string(tail).size()) - 3);
    const int filled = static_cast<int>(fraction * barWidth);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '-');
    line += "]";
    line += tail;
    return line;
}

std::string decibelsText(double level) {
    if (!std::isfinite(level)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", level);
    return text;
}

namespace {

std::string sideText(const char* side, const LoudnessFigures& f, bool stats) {
    std::string text = std::string(side) + " " + decibelsText(f.integrated) + " LUFS " +
                       decibelsText(f.truePeak) + " dBTP";
    if (stats)
        text +=
            " (LRA " + decibelsText(f.range) + " LU, peak " + decibelsText(f.samplePeak) + " dBFS)";
    return text;
}

}  // namespace

std::string summaryLine(const std::string& input, const std::string& output,
                        const RenderReport& report, bool stats) {
    // Both divisions are guarded, so a report without a rate or elapsed time shows zeros.
    const double seconds =
        report.sampleRate > 0 ? static_cast<double>(report.frames) / report.sampleRate : 0.0;
    const double speed = report.wallSeconds > 0.0 ? seconds / report.wallSeconds : 0.0;
    char duration[64], pace[64];
    std::snprintf(duration, sizeof duration, ": %.2f s, ", seconds);
    std::snprintf(pace, sizeof pace, ", %.1fx real time", speed);
    return input + " -> " + output + duration + sideText("in", report.input, stats) + ", " +
           sideText("out", report.output, stats) + pace;
}

}  // namespace tandrel::cli
