#pragma once
// What the renderer tells the user: a progress bar on a terminal while files
// render, and one summary line per file at the end.

#include <string>

#include "cli/Render.h"

namespace tandrel::cli {

// "[#####-----]  45%  182.3x  0:12 left", fitted to `width` columns.
std::string progressLine(double fraction, double speed, double secondsLeft, int width);

// A level in dB to a tenth, "-12.3", or "-inf" for silence.
std::string decibelsText(double level);

// "in.wav -> out.wav: 10.00 s, in -23.1 LUFS -3.2 dBTP, out -18.8 LUFS -0.6 dBTP,
// 240.5x real time"; `stats` adds "(LRA 5.2 LU, peak -3.3 dBFS)" after each side.
std::string summaryLine(const std::string& input, const std::string& output,
                        const RenderReport& report, bool stats);

}  // namespace tandrel::cli
