#include "cli/Describe.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cli/ResponsePlot.h"
#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "core/stages/NonFiniteContainment.h"
#include "core/stages/OutputClipper.h"
#include "core/stages/StripState.h"

namespace tandrel::cli {
namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// To two decimals, with no "-0.00" for a figure that rounds to nothing.
std::string dbFigure(double db) { return format("%+.2f", std::fabs(db) < 0.005 ? 0.0 : db); }

std::string dbText(double gain, const char* unit = "dB") {
    if (!(gain > 0.0)) return std::string("-inf ") + unit;
    return dbFigure(20.0 * std::log10(gain)) + " " + unit;
}

std::string valueText(const ParameterValues& p, std::size_t index) {
    return format("%-7s %f", kParameters[index].name, static_cast<double>(p[index]));
}

std::string windowText(const WindowDesign& w, double sampleRate) {
    return format("%d samples (%.2f ms)", w.length, 1000.0 * w.length / sampleRate);
}

struct Split {
    const char* name;
    double hz;         // from its control
    double factor;     // Q factor of its sections
    const char* from;  // which controls move it
};

// A band's stretch between two frequencies and the point of it that the
// description reads: the geometric middle of what of it the plot shows.
struct Band {
    std::size_t index;
    const char* where;
    double lowHz, highHz;
};

void describeBand(std::string& out, const ParameterValues& p, const Band& band,
                  const MeasuredResponse& response) {
    const double bottom = kPlotLowestHz, top = plotTopHz(response.sampleRate());
    const double lo = std::clamp(std::min(band.lowHz, band.highHz), bottom, top);
    const double hi = std::clamp(std::max(band.lowHz, band.highHz), bottom, top);
    const double centre = std::sqrt(lo * hi);
    out += format("  %s  %s, at %.1f Hz: %s dB  (x%.4g in each of the four passes)\n",
                  valueText(p, band.index).c_str(), band.where, centre,
                  dbFigure(response.dbAt(centre)).c_str(),
                  CrossoverDesign::bandGain(static_cast<double>(p[band.index])));
}

// Where a split's sections or its band leave the audible range, or two splits cross.
void describeSplitNotes(std::string& out, const Split (&splits)[3], double sampleRate) {
    const double top = plotTopHz(sampleRate);
    for (const Split& s : splits) {
        const double f = s.hz / sampleRate;
        if (f > CrossoverDesign::kUpperClamp)
            out += format(
                "  note: the %s's sections are held at %.1f Hz (%g of the rate) while its "
                "one-pole follows %.1f Hz\n",
                s.name, CrossoverDesign::kUpperClamp * sampleRate, CrossoverDesign::kUpperClamp,
                s.hz);
        if (f < CrossoverDesign::kLowerClamp) {
            // Measured: the bands' sums there turn a lift of the band below the
            // split into a cut just above the held sections, and a cut into a lift.
            const double held = CrossoverDesign::kLowerClamp * sampleRate;
            out += format(
                "  note: the %s's sections are held at %.1f Hz (%g of the rate) while its "
                "one-pole follows %.1f Hz: the band below acts around %.1f Hz, and above that "
                "the other way round (a lift cuts)\n",
                s.name, held, CrossoverDesign::kLowerClamp, s.hz, held);
        }
    }
    const Split &high = splits[0], &mid = splits[1], &low = splits[2];
    if (high.hz > top)
        out += format(
            "  note: the high split lies above %.1f Hz, the top of the plotted response: High "
            "acts only above it\n",
            top);
    if (mid.hz > high.hz)
        out +=
            "  note: the middle split lies above the high split: the HMid band has no stretch "
            "of its own\n";
    if (low.hz > mid.hz)
        out +=
            "  note: the low split lies above the middle split: the LMid band has no stretch "
            "of its own\n";
    if (low.hz == 0.0)
        out +=
            "  note: the low split is removed (BassF and LMidF at 0): its one-pole passes "
            "nothing new\n";
    else if (low.hz < kPlotLowestHz)
        out += format(
            "  note: the low split lies at %.1f Hz, below 20 Hz: the Bass band is "
            "below the audible range\n",
            low.hz);
}

void describeEqualiser(std::string& out, const ParameterValues& p, double sampleRate) {
    const CrossoverInputs in = CrossoverDesign::splitInputs(p, sampleRate);
    const Split splits[3] = {
        {"high split", CrossoverDesign::splitHz(in.high.control), in.high.factor,
         "HighF x3, HMidF x1"},
        {"middle split", CrossoverDesign::splitHz(in.mid.control), in.mid.factor,
         "the mean of the high and low splits' controls, moved by HMidF and LMidF"},
        {"low split", CrossoverDesign::splitHz(in.low.control), in.low.factor,
         "BassF x3, LMidF x1"},
    };
    out += "Crossover splits, from " + valueText(p, kHighF) + ", " + valueText(p, kHMidF) + ", " +
           valueText(p, kLMidF) + ", " + valueText(p, kBassF) + ":\n";
    for (const Split& s : splits)
        out += format("  %-13s %8.1f Hz  Q factor %.3f  (%s)\n", s.name, s.hz, s.factor, s.from);
    describeSplitNotes(out, splits, sampleRate);

    const MeasuredResponse response(p, sampleRate);
    const double top = plotTopHz(sampleRate);
    const double highHz = splits[0].hz, midHz = splits[1].hz, lowHz = splits[2].hz;
    out += "Band gains, read off the designed response at each band's centre:\n";
    describeBand(out, p, {kHigh, "above the high split", highHz, top}, response);
    describeBand(out, p, {kHMid, "between the middle and high splits", midHz, highHz}, response);
    describeBand(out, p, {kLMid, "between the low and middle splits", lowHz, midHz}, response);
    describeBand(out, p, {kBass, "below the low split", kPlotLowestHz, lowHz}, response);
}

// For a steady sine whose period is short beside the windows, both levels
// settle at a full window's weight times its mean magnitude after makeup,
// 2/pi of its peak, and the gain is g (1 - r) with r = depth x level: the
// output peaks where r is 1/2, and r reaches 1, silence, at twice that input.
void describeSteadyTones(std::string& out, const DynamicsDesign& d) {
    const double g = Dynamics::makeupFactor(d.depth);
    const double meanPerPeak = d.slow.step * d.slow.length * 2.0 / CrossoverDesign::kPi;
    const double loudestOut = 0.5 / (d.depth * g * meanPerPeak);
    out += "  steady tones       about: loudest out at a peak of " + dbText(loudestOut, "dBFS") +
           " going in; louder ones come out quieter, and from " + dbText(2.0 * loudestOut, "dBFS") +
           " they are silenced\n";
}

void describeDynamics(std::string& out, const ParameterValues& p, double sampleRate) {
    const DynamicsDesign d = DynamicsDesign::make(p[kThresh], sampleRate * kInverse44100);
    out += "Dynamics:\n";
    if (d.depth > 0.0) {
        out += format("  %s  depth %.6g\n", valueText(p, kThresh).c_str(), d.depth);
        const double g = Dynamics::makeupFactor(d.depth);
        out += format("  makeup gain        %.6g (%s)\n", g, dbText(g).c_str());
    } else {
        out += "  " + valueText(p, kThresh) + "  depth 0: off, no makeup and no reduction\n";
        out += "  makeup gain        none\n";
    }
    out += "  long window        " + windowText(d.slow, sampleRate) + "\n";
    out += "  short window       " + windowText(d.fast, sampleRate) + "\n";
    if (d.depth > 0.0) describeSteadyTones(out, d);
}

void describeOutput(std::string& out, const ParameterValues& p) {
    const double gain = static_cast<double>(p[kFader]) * 2.0;
    out += "Output:\n";
    out += format("  %s  gain %.4g (%s), ramped across each block\n", valueText(p, kFader).c_str(),
                  gain, dbText(gain).c_str());
    out += format("  output ceiling     %g (%s); samples beyond %.7g (%s) are clipped\n",
                  OutputClipper::kFallback, dbText(OutputClipper::kFallback, "dBFS").c_str(),
                  OutputClipper::kThreshold, dbText(OutputClipper::kThreshold, "dBFS").c_str());
    out += format(
        "                     lower where the output jumps between samples: %g / (1 + "
        "%.8g x the jump)\n",
        OutputClipper::kFallback, OutputClipper::kSlewFactor);
}

}  // namespace

std::string describeSetting(const ParameterValues& values, double sampleRate) {
    // What the kernel runs: a value that is not a number stands for its default.
    const ParameterValues p = usableParameterValues(values);
    std::string out = format("Tandrel at %g Hz\n", sampleRate);
    describeEqualiser(out, p, sampleRate);
    describeDynamics(out, p, sampleRate);
    describeOutput(out, p);
    return out;
}

}  // namespace tandrel::cli
