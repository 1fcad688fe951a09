#pragma once
// What the renderer tells the user: a progress bar on a terminal while files
// render, and one summary line per file at the end.

#include <string>

#include "cli/Render.h"

namespace tandrel::cli {

// "[#####-----]  45%  182.3x  0:12 left", fitted to `width` columns.
std::string progressLine(double fraction, double speed, double secondsLeft, int width);

// "-12.3" dBFS, or "-inf" for silence.
std::string decibelsText(double peak);

// "in.wav -> out.wav: 10.00 s, peak in -3.1 dBFS, out -0.6 dBFS, 240.5x real time"
std::string summaryLine(const std::string& input, const std::string& output,
                        const RenderReport& report);

}  // namespace tandrel::cli
