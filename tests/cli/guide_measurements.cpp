// The parameter guide's measured tables: steady tones rendered through the
// kernel as the renderer runs it (VST rules, 512-frame blocks, the default
// noise seed), their levels and harmonics read off the output. Prints each
// table after a line "== NAME"; cmake/parameter-guide.py splices them into
// docs/parameters.md.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/StripKernel.h"

namespace tandrel {
namespace {

constexpr double kRate = 44100.0;
constexpr double kToneHz = 1000.0;  // a whole number of cycles in each second
constexpr std::size_t kSettle = 44100 * 2;
constexpr std::size_t kAnalysed = 44100;
constexpr int kBlock = 512;
constexpr double kTwoPi = 6.283185307179586;

double dbfs(double amplitude) { return 20.0 * std::log10(amplitude); }

// The left output of a steady sine of peak `peak` (both channels), after it settled.
template <class Sample>
std::vector<double> renderTone(const ParameterValues& values, double peak) {
    std::srand(1);  // as the renderer's default seed
    StripKernel<VstRules> kernel;
    kernel.reset();
    const StripKernel<VstRules>::Settings settings{values, static_cast<float>(kRate)};
    const std::size_t total = kSettle + kAnalysed;
    std::vector<Sample> in(total), outL(total), outR(total);
    for (std::size_t i = 0; i < total; ++i)
        in[i] =
            static_cast<Sample>(peak * std::sin(kTwoPi * kToneHz * static_cast<double>(i) / kRate));
    for (std::size_t at = 0; at < total; at += kBlock)
        kernel.process(in.data() + at, in.data() + at, outL.data() + at, outR.data() + at,
                       static_cast<int>(std::min<std::size_t>(kBlock, total - at)), settings);
    return std::vector<double>(outL.begin() + kSettle, outL.end());
}

double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Peak amplitude of the component at `hz`, from one second (a whole number of cycles).
double amplitudeAt(const std::vector<double>& x, double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = kTwoPi * hz * static_cast<double>(n) / kRate;
        re += x[n] * std::cos(w);
        im += x[n] * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Harmonics 2 to 10 against the fundamental, in dB.
double harmonicsDb(const std::vector<double>& x) {
    double power = 0.0;
    for (int k = 2; k <= 10; ++k) power += std::pow(amplitudeAt(x, k * kToneHz), 2.0);
    return 10.0 * std::log10(power) - dbfs(amplitudeAt(x, kToneHz));
}

void precisionTable() {
    std::printf("== precision\n");
    std::printf(
        "| 1 kHz sine in, peak | single: level out | double: level out | double against single | "
        "double: 3rd harmonic | double: all harmonics |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const ParameterValues defaults = defaultParameterValues();
    for (double inDb : {-24.0, -18.0, -12.0, -6.0, -3.0}) {
        const double peak = std::pow(10.0, inDb / 20.0);
        const std::vector<double> single = renderTone<float>(defaults, peak);
        const std::vector<double> wide = renderTone<double>(defaults, peak);
        const double singleDb = dbfs(rms(single) * std::sqrt(2.0));
        const double wideDb = dbfs(rms(wide) * std::sqrt(2.0));
        const double third = dbfs(amplitudeAt(wide, 3 * kToneHz) / amplitudeAt(wide, kToneHz));
        std::printf("| %.0f dBFS | %.2f dBFS | %.2f dBFS | %+.2f dB | %.1f dB | %.1f dB |\n", inDb,
                    singleDb, wideDb, wideDb - singleDb, third, harmonicsDb(wide));
    }
}

void thresholdTable() {
    const double levels[] = {-30.0, -24.0, -18.0, -12.0, -6.0, -3.0};
    std::printf("== threshold\n");
    std::printf("| Thresh |");
    for (double l : levels) std::printf(" %.0f dBFS in |", l);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < std::size(levels); ++i) std::printf("---|");
    std::printf("\n");
    for (float thresh : {0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f}) {
        ParameterValues values = defaultParameterValues();
        values[kThresh] = thresh;
        std::printf("| %.2f |", static_cast<double>(thresh));
        for (double inDb : levels) {
            const double outDb =
                dbfs(rms(renderTone<float>(values, std::pow(10.0, inDb / 20.0))) * std::sqrt(2.0));
            if (outDb < -100.0)
                std::printf(" silenced |");
            else
                std::printf(" %.1f dBFS |", outDb);
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace tandrel

int main() {
    tandrel::precisionTable();
    tandrel::thresholdTable();
}
