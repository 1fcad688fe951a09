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
std::vector<double> renderTone(const ParameterValues& values, double peak,
                               double toneHz = kToneHz) {
    std::srand(1);  // as the renderer's default seed
    StripKernel<VstRules> kernel;
    kernel.reset();
    const StripKernel<VstRules>::Settings settings{values, static_cast<float>(kRate)};
    const std::size_t total = kSettle + kAnalysed;
    std::vector<Sample> in(total), outL(total), outR(total);
    for (std::size_t i = 0; i < total; ++i)
        in[i] =
            static_cast<Sample>(peak * std::sin(kTwoPi * toneHz * static_cast<double>(i) / kRate));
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

// The component of `x` at `hz` as the amplitudes of its cosine and sine,
// from one second (a whole number of cycles).
struct ToneComponent {
    double cosine, sine;
};
ToneComponent componentAt(const std::vector<double>& x, double hz) {
    double c = 0.0, s = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = kTwoPi * hz * static_cast<double>(n) / kRate;
        c += x[n] * std::cos(w);
        s += x[n] * std::sin(w);
    }
    const double scale = 2.0 / static_cast<double>(x.size());
    return {c * scale, s * scale};
}

// Peak amplitude of the component at `hz`.
double amplitudeAt(const std::vector<double>& x, double hz) {
    const ToneComponent t = componentAt(x, hz);
    return std::hypot(t.cosine, t.sine);
}

// Everything but the tone (harmonics, their aliases and noise) against the
// tone, in dB: what is left once the fitted sine is taken off.
double residualDb(const std::vector<double>& x, double toneHz) {
    const auto [c, s] = componentAt(x, toneHz);
    double rest = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = kTwoPi * toneHz * static_cast<double>(n) / kRate;
        const double r = x[n] - c * std::cos(w) - s * std::sin(w);
        rest += r * r;
    }
    const double tonePower = (c * c + s * s) / 2.0;
    return 10.0 * std::log10(rest / static_cast<double>(x.size()) / tonePower);
}

void precisionTable() {
    std::printf("== precision\n");
    std::printf(
        "| 1 kHz sine in, peak | single: level out | double: level out | double against single | "
        "double: 3rd harmonic | double: all but the tone |\n");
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
                    singleDb, wideDb, wideDb - singleDb, third, residualDb(wide, kToneHz));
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

// What the dynamics add to a steady sine as their windows shorten.
void distortionTable() {
    const double tones[] = {100.0, 1000.0};
    std::printf("== distortion\n");
    std::printf("| Thresh |");
    for (double hz : tones) std::printf(" %.0f Hz sine at -12 dBFS |", hz);
    std::printf("\n|---|---|---|\n");
    for (float thresh : {0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f}) {
        ParameterValues values = defaultParameterValues();
        values[kThresh] = thresh;
        std::printf("| %.2f |", static_cast<double>(thresh));
        for (double hz : tones)
            std::printf(
                " %.1f dB |",
                residualDb(renderTone<float>(values, std::pow(10.0, -12.0 / 20.0), hz), hz));
        std::printf("\n");
    }
}

// Where the clipper starts to act: what it adds to a sine at the defaults,
// by level and frequency. Its ceiling falls as the output moves faster.
void ceilingTable() {
    const double levels[] = {-12.0, -6.0, -3.0, -1.0};
    std::printf("== ceiling\n");
    std::printf("| sine |");
    for (double l : levels) std::printf(" %.0f dBFS in |", l);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < std::size(levels); ++i) std::printf("---|");
    std::printf("\n");
    for (double hz : {100.0, 1000.0, 5000.0, 10000.0}) {
        std::printf("| %.0f Hz |", hz);
        for (double inDb : levels) {
            const std::vector<double> out =
                renderTone<float>(defaultParameterValues(), std::pow(10.0, inDb / 20.0), hz);
            std::printf(" %.1f dB |", residualDb(out, hz));
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace tandrel

int main() {
    tandrel::precisionTable();
    tandrel::thresholdTable();
    tandrel::distortionTable();
    tandrel::ceilingTable();
}
