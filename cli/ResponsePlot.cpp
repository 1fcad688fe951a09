/*
 * Measures the equaliser's frequency response and draws it as an SVG. A unit impulse is run
 * through the band network once, and the recorded output is then transformed separately at each
 * requested frequency, so extra points cost time but no further filtering. The resulting curve
 * carries the frequencies, levels and split points, and the drawing works from that curve, using
 * the parameter values only for its caption. The file is written last, from a finished string.
 */
#include "cli/ResponsePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/PendingFile.h"
#include "core/stages/BandNetwork.h"

namespace tandrel::cli {
namespace {

constexpr double kPi = 3.141592653589793;

// The network is linear at fixed coefficients, so its impulse response holds
// the whole response. It is run until the tail has died away.
std::vector<double> impulseResponse(Crossover& high, Crossover& mid, Crossover& low,
                                    const BandNetworkDesign& design) {
    // The tail is judged in windows of 4096 samples: the run stops once a whole window stays
    // within 1e-13 of the overall peak, about -260 dB. A single quiet sample, such as a zero
    // crossing, therefore cannot end it. A response that never settles stops at 2097152 samples,
    // and an all-zero one after the first window.
    constexpr std::size_t kWindow = 4096;
    constexpr std::size_t kLongest = std::size_t{1} << 21;
    constexpr double kNegligible = 1e-13;
    std::vector<double> h;
    double peak = 0.0, windowPeak = 0.0;
    for (std::size_t n = 0; n < kLongest; ++n) {
        // Each step advances the crossovers' state, so they must arrive freshly designed, with no
        // signal run through them. Only the first sample is 1; the rest of the input is silence.
        const double y = BandNetwork::step<LeftChannel>(high, mid, low, design, n == 0 ? 1.0 : 0.0);
        h.push_back(y);
        peak = std::max(peak, std::fabs(y));
        windowPeak = std::max(windowPeak, std::fabs(y));
        if ((n + 1) % kWindow == 0) {
            if (windowPeak <= kNegligible * peak) break;
            windowPeak = 0.0;
        }
    }
    return h;
}

// |sum h[n] e^(-i w n)|, with the phasor rotated per sample and re-anchored
// now and then so rounding cannot build up.
double magnitudeAt(const std::vector<double>& h, double w) {
    constexpr std::size_t kAnchorEvery = 1024;
    // The sine is negated because the exponent is -i w n. Multiplying by this fixed step replaces
    // a sine and cosine call per sample, at the price of a small rounding error each time.
    const double stepCos = std::cos(w), stepSin = -std::sin(w);
    double re = 0.0, im = 0.0, pc = 1.0, ps = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % kAnchorEvery == 0) {
            pc = std::cos(w * static_cast<double>(n));
            ps = -std::sin(w * static_cast<double>(n));
        }
        re += h[n] * pc;
        im += h[n] * ps;
        // Held in a temporary because the next line still needs the old pc.
        const double nextC = pc * stepCos - ps * stepSin;
        ps = pc * stepSin + ps * stepCos;
        pc = nextC;
    }
    return std::hypot(re, im);
}

// `fmt` must hold exactly one conversion for a double; text beyond 63 characters is cut.
std::string format(const char* fmt, double a) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a);
    return text;
}

// Kilohertz keep two decimals and hertz none: 1234 becomes 1.23 kHz and 440.4 becomes 440 Hz.
std::string hzText(double hz) {
    return hz >= 1000.0 ? format("%g kHz", std::round(hz / 10.0) / 100.0)
                        : format("%g Hz", std::round(hz));
}

}  // namespace

MeasuredResponse::MeasuredResponse(const ParameterValues& values, double sampleRate)
    : sampleRate_(sampleRate) {
    Crossover high, mid, low;
    // The design call also sets up the three crossovers, so it has to come before their cutoffs
    // are read and before the impulse is run. A cutoff is a fraction of the sample rate: 0.1 at
    // 48000 is 4800 Hz.
    const BandNetworkDesign design = CrossoverDesign::design(values, sampleRate, high, mid, low);
    splitHz_ = {high.sections[0].cutoff * sampleRate, mid.sections[0].cutoff * sampleRate,
                low.sections[0].cutoff * sampleRate};
    impulse_ = impulseResponse(high, mid, low, design);
}

double MeasuredResponse::dbAt(double hz) const {
    const double magnitude = magnitudeAt(impulse_, 2.0 * kPi * hz / sampleRate_);
    // The lower bound keeps log10 away from zero, so complete cancellation reads as -300 dB
    // instead of minus infinity.
    return 20.0 * std::log10(std::max(magnitude, 1e-15));
}

ResponseCurve measureResponse(const ParameterValues& values, float sampleRate, std::size_t points) {
    const MeasuredResponse response(values, static_cast<double>(sampleRate));
    ResponseCurve curve;
    curve.sampleRate = response.sampleRate();
    curve.splitHz = response.splitHz();
    const double top = plotTopHz(curve.sampleRate);
    const double ratio = std::log(top / kPlotLowestHz);
    // Equal steps in the logarithm: with 400 points up to 20 kHz, point 133 is a third of the way
    // through three decades, at 200 Hz. At least two points are needed, since the divisor is
    // points - 1.
    for (std::size_t i = 0; i < points; ++i) {
        const double hz = kPlotLowestHz * std::exp(ratio * static_cast<double>(i) /
                                                   static_cast<double>(points - 1));
        curve.hz.push_back(hz);
        curve.db.push_back(response.dbAt(hz));
    }
    return curve;
}

std::string responseSvg(const ResponseCurve& curve, const ParameterValues& values) {
    constexpr double kWidth = 900, kHeight = 480;
    constexpr double kLeft = 64, kRight = 24, kTop = 56, kBottom = 48;
    constexpr double kFloorDb = -60.0;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;

    // The curve must not be empty: the extremes are dereferenced here and the last frequency is
    // taken as the right edge.
    const auto [lowest, highest] = std::minmax_element(curve.db.begin(), curve.db.end());
    // Limits are multiples of 6 with at least 1 dB to spare, and span at least -12 to 12. A
    // minimum of -15.2 gives floor(-16.2 / 6) = -3, so -18; a maximum of 13.5 gives 18. Below -60
    // the range stops growing.
    const double dbMin =
        std::max(kFloorDb, std::min(-12.0, 6.0 * std::floor((*lowest - 1.0) / 6.0)));
    const double dbMax = std::max(12.0, 6.0 * std::ceil((*highest + 1.0) / 6.0));
    const double hzMax = curve.hz.back();
    auto x = [&](double hz) {
        return kLeft + plotW * std::log(hz / kPlotLowestHz) / std::log(hzMax / kPlotLowestHz);
    };
    // SVG y grows downwards, so dbMax maps to the top edge. Levels outside the range are clamped
    // and run along the border instead of leaving the plot.
    auto y = [&](double db) {
        return kTop + plotH * (dbMax - std::clamp(db, dbMin, dbMax)) / (dbMax - dbMin);
    };

    std::string svg;
    svg +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"480\" "
        "viewBox=\"0 0 900 480\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"900\" height=\"480\" fill=\"white\"/>\n";
    svg += "<text x=\"" + format("%.0f", kLeft) +
           "\" y=\"22\" font-size=\"16\">Tandrel equaliser, "
           "magnitude response at " +
           format("%g", curve.sampleRate) + " Hz</text>\n";
    std::string settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        settings += std::string(i ? "  " : "") + kParameters[i].name + " " +
                    format("%.3f", static_cast<double>(values[i]));
    svg += "<text x=\"" + format("%.0f", kLeft) + "\" y=\"40\" fill=\"#555\">" + settings +
           "</text>\n";

    // Grid: decades and their 2 and 5 steps, and every 6 dB.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double hz = decade * step;
            // The first decade starts at 10 Hz only to supply the 20 and 50 Hz lines; 10 itself is
            // dropped here, as is anything past the right edge.
            if (hz < kPlotLowestHz || hz > hzMax) continue;
            const std::string px = format("%.1f", x(hz));
            svg += "<line x1=\"" + px + "\" y1=\"" + format("%.1f", kTop) + "\" x2=\"" + px +
                   "\" y2=\"" + format("%.1f", kTop + plotH) + "\" stroke=\"#ddd\"/>\n";
            svg += "<text x=\"" + px + "\" y=\"" + format("%.1f", kTop + plotH + 16) +
                   "\" text-anchor=\"middle\">" + hzText(hz) + "</text>\n";
        }
    }
    // Whole multiples of 6 are exact in a double, so the zero line can be found with ==. The small
    // margin guards the topmost line.
    for (double db = dbMin; db <= dbMax + 1e-9; db += 6.0) {
        const std::string py = format("%.1f", y(db));
        svg += "<line x1=\"" + format("%.1f", kLeft) + "\" y1=\"" + py + "\" x2=\"" +
               format("%.1f", kLeft + plotW) + "\" y2=\"" + py + "\" stroke=\"" +
               (db == 0.0 ? "#999" : "#ddd") + "\"/>\n";
        svg += "<text x=\"" + format("%.1f", kLeft - 6) + "\" y=\"" + format("%.1f", y(db) + 4) +
               "\" text-anchor=\"end\">" + (db == 0.0 ? std::string("0") : format("%+g", db)) +
               " dB</text>\n";
    }
    svg += "<text x=\"" + format("%.1f", kLeft + plotW / 2) + "\" y=\"" +
           format("%.1f", kHeight - 8) + "\" text-anchor=\"middle\">frequency</text>\n";

    // The three split frequencies of the crossovers.
    const char* splitNames[3] = {"high split", "mid split", "low split"};
    for (std::size_t i = 0; i < 3; ++i) {
        const double hz = curve.splitHz[i];
        if (hz < kPlotLowestHz || hz > hzMax) continue;
        const std::string px = format("%.1f", x(hz));
        svg += "<line class=\"split\" x1=\"" + px + "\" y1=\"" + format("%.1f", kTop) + "\" x2=\"" +
               px + "\" y2=\"" + format("%.1f", kTop + plotH) +
               "\" stroke=\"#c60\" stroke-dasharray=\"5,4\"/>\n";
        // Labels near the right edge go to the left of their line.
        const bool leftOfLine = x(hz) > kLeft + 0.8 * plotW;
        // Each label sits 14 units below the previous one, at 70, 84 and 98, so the names of
        // splits close together do not overlap.
        svg += "<text x=\"" + format("%.1f", x(hz) + (leftOfLine ? -4 : 4)) + "\" y=\"" +
               format("%.1f", kTop + 14 + 14 * static_cast<double>(i)) + "\" fill=\"#c60\"" +
               (leftOfLine ? " text-anchor=\"end\"" : "") + ">" + splitNames[i] + " " + hzText(hz) +
               "</text>\n";
    }

    // SVG paints in document order, so the curve covers the grid and split lines, and the frame
    // drawn after it stays visible where the curve touches the edge.
    svg += "<polyline fill=\"none\" stroke=\"#036\" stroke-width=\"2\" points=\"";
    for (std::size_t i = 0; i < curve.hz.size(); ++i)
        svg += format("%.2f", x(curve.hz[i])) + "," + format("%.2f", y(curve.db[i])) + " ";
    svg += "\"/>\n";
    svg += "<rect x=\"" + format("%.0f", kLeft) + "\" y=\"" + format("%.0f", kTop) + "\" width=\"" +
           format("%.0f", plotW) + "\" height=\"" + format("%.0f", plotH) +
           "\" fill=\"none\" stroke=\"#333\"/>\n";
    svg += "</svg>\n";
    return svg;
}

// Measuring and drawing finish before the target is touched, so only the write itself involves the
// file.
void writeResponsePlot(const std::string& path, const ParameterValues& values, float sampleRate) {
    writeFileAtomically(path, responseSvg(measureResponse(values, sampleRate), values));
}

}  // namespace tandrel::cli
