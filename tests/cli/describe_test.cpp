// A setting described in engineering units: against figures worked out by
// hand from the design, against the response plot's curve, against tones
// through the kernel, and through the renderer's command line.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "RendererHarness.h"
#include "cli/Describe.h"
#include "cli/Preset.h"
#include "cli/ResponsePlot.h"

namespace tandrel::cli::test {
namespace {

// Checks the text describeSetting returns for a set of parameter values and a sample rate.
// Settings are the defaults with a few entries changed, and figures are cut out of the text with
// regular expressions. They are compared as text with worked examples, then as numbers with the
// curve from measureResponse and with tones run through StripKernel. The last test runs the
// renderer and expects its standard output to equal describeSetting's text, so it leans on the
// other tests for the figures themselves. The tests share no state and can run in any order.
ParameterValues with(std::initializer_list<std::pair<std::size_t, float>> changes) {
    ParameterValues v = defaultParameterValues();
    for (auto [index, value] : changes) v[index] = value;
    return v;
}

// The first match of `pattern` in the description, group 1.
std::string figure(const std::string& text, const std::string& pattern) {
    std::smatch m;
    // A miss returns a sentence instead of failing here. In a text comparison it then appears
    // beside the expected value, naming the pattern that found nothing; passed to std::stod, it
    // makes stod throw, which fails the test.
    if (!std::regex_search(text, m, std::regex(pattern))) return "(no match for " + pattern + ")";
    return m[1];
}

TEST(Describe, FiguresWorkedOutFromTheDesign) {
    struct Case {
        const char* what;
        ParameterValues values;
        double rate;
        const char* pattern;
        // Compared as text, so decimals and signs count: 2500 would not match 2500.0.
        const char* expected;
    };
    // Splits: control^3 x 20 kHz; windows and makeup: the dynamics' examples;
    // fader: 2 x Fader.
    const Case cases[] = {
        {"default high split", defaultParameterValues(), 44100, "high split +(\\S+) Hz", "8437.5"},
        {"default middle split", defaultParameterValues(), 44100, "middle split +(\\S+) Hz",
         "2500.0"},
        {"default low split", defaultParameterValues(), 44100, "low split +(\\S+) Hz", "312.5"},
        {"HighF x3 and HMidF x1: control 0.625", with({{kHighF, 0.0f}, {kHMidF, 1.0f}}), 44100,
         "high split +(\\S+) Hz", "4882.8"},
        {"HighF 1, HMidF 1 reach 20 kHz", with({{kHighF, 1.0f}, {kHMidF, 1.0f}}), 44100,
         "high split +(\\S+) Hz", "20000.0"},
        {"Q factor raised to 0.125", with({{kHighF, 1.0f}, {kHMidF, 0.0f}}), 44100,
         "high split .* Q factor (\\S+)", "0.125"},
        {"BassF 0 alone: control 0.0625", with({{kBassF, 0.0f}}), 44100, "low split +(\\S+) Hz",
         "4.9"},
        {"the removed split's sections at 0.00025 of 44.1 kHz",
         with({{kBassF, 0.0f}, {kLMidF, 0.0f}}), 44100,
         "low split's sections are held at (\\S+) Hz", "11.0"},
        {"high split held at 0.4999 of 32 kHz", with({{kHighF, 1.0f}, {kHMidF, 1.0f}}), 32000,
         "high split's sections are held at (\\S+) Hz", "15996.8"},
        {"band centre: geometric middle of 8437.5 Hz and 20 kHz", defaultParameterValues(), 44100,
         "High .*at (\\S+) Hz:", "12990.4"},
        {"band centre: geometric middle of 20 Hz and 312.5 Hz", defaultParameterValues(), 44100,
         "Bass .*at (\\S+) Hz:", "79.1"},
        {"band gain 0.75 per pass", with({{kLMid, 0.75f}}), 44100, "LMid .*\\(x(\\S+) in each",
         "1.125"},
        {"band gain 0 per pass", with({{kBass, 0.0f}}), 44100, "Bass .*\\(x(\\S+) in each", "0"},
        {"Thresh 1: off", defaultParameterValues(), 44100, "makeup gain +(\\S+)", "none"},
        {"Thresh 1: capped windows", defaultParameterValues(), 44100,
         "long window +(\\d+ samples \\(\\S+ ms\\))", "99999 samples (2267.55 ms)"},
        {"Thresh 0.25: makeup 1.7119140625", with({{kThresh, 0.25f}}), 44100, "makeup gain +(.*)\n",
         "1.71191 (+4.67 dB)"},
        {"Thresh 0.25 long", with({{kThresh, 0.25f}}), 44100, "long window +(\\d+)", "35"},
        {"Thresh 0.25 short", with({{kThresh, 0.25f}}), 44100, "short window +(\\d+)", "17"},
        {"Thresh 0.5 long", with({{kThresh, 0.5f}}), 44100, "long window +(\\d+)", "5259"},
        {"Thresh 0.5 short", with({{kThresh, 0.5f}}), 44100, "short window +(\\d+)", "1024"},
        {"Thresh 0.5 long at 48 kHz", with({{kThresh, 0.5f}}), 48000, "long window +(\\d+)",
         "5724"},
        {"Thresh 0.5 short at 48 kHz", with({{kThresh, 0.5f}}), 48000, "short window +(\\d+)",
         "1114"},
        {"Thresh 0.5 long at 96 kHz", with({{kThresh, 0.5f}}), 96000,
         "long window +(\\d+ samples \\(\\S+ ms\\))", "11449 samples (119.26 ms)"},
        {"Thresh 0.5 short at 96 kHz", with({{kThresh, 0.5f}}), 96000, "short window +(\\d+)",
         "2229"},
        {"Thresh 0 at 96 kHz", with({{kThresh, 0.0f}}), 96000, "short window +(\\d+)", "2"},
        {"Thresh 0: depth 8, makeup 5", with({{kThresh, 0.0f}}), 44100, "makeup gain +(.*)\n",
         "5 (+13.98 dB)"},
        {"Fader 1", with({{kFader, 1.0f}}), 44100, "Fader +\\S+ +gain (\\S+ \\(\\S+ dB\\))",
         "2 (+6.02 dB)"},
        {"Fader 0.75", with({{kFader, 0.75f}}), 44100, "Fader +\\S+ +gain (\\S+ \\(\\S+ dB\\))",
         "1.5 (+3.52 dB)"},
        {"Fader 0", with({{kFader, 0.0f}}), 44100, "Fader +\\S+ +gain (\\S+ \\(\\S+ dB\\))",
         "0 (-inf dB)"},
        {"ceiling", defaultParameterValues(), 96000, "output ceiling +(\\S+ \\(\\S+ dBFS\\))",
         "0.94 (-0.54 dBFS)"},
        {"a NaN stands for the default", with({{kFader, std::nanf("")}}), 44100, "Fader +(\\S+)",
         "0.500000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(figure(describeSetting(c.values, c.rate), c.pattern), c.expected) << c.what;
}

// Where the design leaves the usual shape, the description says so, and only then.
TEST(Describe, NotesWhereSplitsLeaveTheRangeOrCross) {
    struct Case {
        const char* what;
        ParameterValues values;
        double rate;
        std::vector<std::string> notes;  // the start of each note, in order
    };
    // An empty list demands that no note appears. The rate alone can decide: a split at 20 kHz
    // gives no note at 44.1 kHz, but at 32 kHz it is beyond 0.4999 x 32000 = 15996.8 Hz and gives
    // two. The note on held sections comes before the one on where the split lies.
    const Case cases[] = {
        {"defaults", defaultParameterValues(), 44100, {}},
        {"BassF 0",
         with({{kBassF, 0.0f}}),
         44100,
         {"the low split's sections are held", "the low split lies at 4.9 Hz"}},
        {"BassF 0 and LMidF 0",
         with({{kBassF, 0.0f}, {kLMidF, 0.0f}}),
         48000,
         {"the low split's sections are held", "the low split is removed"}},
        {"high split at 20 kHz, the top at 44.1 kHz",
         with({{kHighF, 1.0f}, {kHMidF, 1.0f}}),
         44100,
         {}},
        {"above the top and its sections held at 32 kHz",
         with({{kHighF, 1.0f}, {kHMidF, 1.0f}}),
         32000,
         {"the high split's sections are held", "the high split lies above"}},
        {"middle split above the high split",
         with({{kHighF, 0.0f}, {kLMidF, 1.0f}, {kBassF, 1.0f}}),
         44100,
         {"the middle split lies above the high split"}},
    };
    for (const Case& c : cases) {
        const std::string text = describeSetting(c.values, c.rate);
        std::vector<std::string> notes;
        // The 8 is the length of the marker being searched for. Stepping one past a match is
        // enough to make the next search find a later one. A last note without a newline still
        // works, because substr cuts an oversized count to the end of the text.
        for (std::size_t at = 0; (at = text.find("  note: ", at)) != std::string::npos; ++at)
            notes.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(notes.size(), c.notes.size()) << c.what << "\n" << text;
        // rfind from position 0 can only match at the very start, so each note is tested for its
        // opening words and may go on with figures.
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].rfind(c.notes[i], 0), 0u) << c.what << ": " << notes[i];
    }
}

// The gain at each band's centre is the plot's curve there, between its points.
TEST(Describe, BandGainsLieOnThePlotsCurve) {
    const ParameterValues settings[] = {
        with({{kHigh, 0.9f}, {kHMid, 0.2f}, {kLMid, 0.75f}, {kBass, 0.1f}}),
        with({{kHigh, 0.25f}, {kBass, 1.0f}, {kHighF, 0.3f}, {kBassF, 0.7f}}),
        with({{kHMid, 0.0f}, {kLMid, 1.0f}, {kLMidF, 0.2f}}),
    };
    for (const ParameterValues& v : settings) {
        for (float rate : {44100.0f, 96000.0f}) {
            const std::string text = describeSetting(v, rate);
            const ResponseCurve curve = measureResponse(v, rate, 2000);
            for (const char* band : {"High", "HMid", "LMid", "Bass"}) {
                // The space after the band's name keeps High from matching HighF, and a dot does
                // not match a newline, so the frequency and the gain are both read from a single
                // line of the description.
                const double hz = std::stod(figure(text, std::string(band) + " .*at (\\S+) Hz:"));
                const double db = std::stod(figure(text, std::string(band) + " .*Hz: (\\S+) dB"));
                // Starts at 1 and stops at the last point, so both i - 1 and i are valid for a
                // curve of two or more points. For a frequency inside the curve's range, the two
                // points then enclose it.
                std::size_t i = 1;
                while (i + 1 < curve.hz.size() && curve.hz[i] < hz) ++i;
                // Position between the two points on a logarithmic frequency scale: between 1000
                // and 2000 Hz, 1414.2 Hz gives 0.5. The gain is then interpolated linearly in dB.
                const double t =
                    std::log(hz / curve.hz[i - 1]) / std::log(curve.hz[i] / curve.hz[i - 1]);
                const double onCurve = curve.db[i - 1] + t * (curve.db[i] - curve.db[i - 1]);
                EXPECT_NEAR(db, onCurve, 0.01) << band << " at " << rate << " Hz\n" << text;
            }
        }
    }
}

// The steady-tone figures against a tone through the kernel: the output is
// loudest near the input the description names, and far down at the input it
// says silences it. The tone has ten samples a period, short beside the windows.
TEST(Describe, SteadyToneFiguresMatchTheKernel) {
    constexpr double kRate = 44100.0, kHz = 4410.0;
    auto outputPeakDb = [&](const ParameterValues& v, double inDb) {
        // A new kernel for each tone, so that the level history of one input cannot colour the
        // result of the next.
        StripKernel<VstRules> kernel;
        kernel.reset();
        const std::size_t n = 44100;
        std::vector<float> in(n), outL(n), outR(n);
        // At ten samples a period the sine is taken every 36 degrees, so its largest sample is
        // sin(72) = 0.951 of the nominal peak, about 0.44 dB under inDb.
        for (std::size_t i = 0; i < n; ++i)
            in[i] = static_cast<float>(std::pow(10.0, inDb / 20.0) *
                                       std::sin(6.283185307179586 * kHz * i / kRate));
        // 44100 is not a multiple of 512: after 86 full blocks the last one holds 68 frames.
        for (std::size_t at = 0; at < n; at += 512)
            kernel.process(in.data() + at, in.data() + at, outL.data() + at, outR.data() + at,
                           static_cast<int>(std::min<std::size_t>(512, n - at)),
                           {v, static_cast<float>(kRate)});
        // The first half second is left out so that the settling of the filters and windows does
        // not count as the peak.
        double peak = 0.0;
        for (std::size_t i = n / 2; i < n; ++i) peak = std::max(peak, std::fabs(double{outL[i]}));
        // The floor turns complete silence into -600 dB instead of minus infinity.
        return 20.0 * std::log10(std::max(peak, 1e-30));
    };
    for (float thresh : {0.2f, 0.25f, 0.3f}) {
        const ParameterValues v = with({{kThresh, thresh}});
        const std::string text = describeSetting(v, kRate);
        const double loudestIn = std::stod(figure(text, "peak of (\\S+) dBFS going in"));
        const double silencedFrom = std::stod(figure(text, "from (\\S+) dBFS they are silenced"));
        // The starting level is below that -600 dB floor, so the first tone is always taken.
        double bestIn = 0.0, bestOut = -1e9;
        // Sweeps 6 dB to either side of the described input in half-dB steps. The described level
        // is confirmed if the loudest output falls within 1 dB of it.
        for (double inDb = loudestIn - 6.0; inDb <= loudestIn + 6.0; inDb += 0.5) {
            const double out = outputPeakDb(v, inDb);
            if (out > bestOut) bestOut = out, bestIn = inDb;
        }
        EXPECT_NEAR(bestIn, loudestIn, 1.0) << "Thresh " << thresh;
        // One dB past the described point, the output must be more than 40 dB, a factor of 100,
        // under the loudest one found in the sweep.
        EXPECT_LT(outputPeakDb(v, silencedFrom + 1.0), bestOut - 40.0) << "Thresh " << thresh;
    }
}

// --describe on the command line: -p and --preset as for a render, -r for the rate.
TEST(Describe, CommandLine) {
    ScratchDir dir;
    Preset preset;
    preset.values = with({{kThresh, 0.5f}, {kHigh, 0.8f}});
    savePreset(dir / "p.fxp", preset);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        ParameterValues values;
        double rate;
    };
    // The preset case shows the order of precedence: Thresh 0.5 comes from the file, while -p
    // replaces the file's High of 0.8 with 0.3. It also shows that the parameter's name may be in
    // lower case.
    const Case cases[] = {
        {"defaults at 44.1 kHz", {"--describe"}, defaultParameterValues(), 44100},
        {"-p and -r",
         {"--describe", "-p", "BassF=0.2", "-r", "96000"},
         with({{kBassF, 0.2f}}),
         96000},
        {"--rate=", {"--describe", "--rate=48000"}, defaultParameterValues(), 48000},
        {"a preset, then -p",
         {"--preset", dir / "p.fxp", "-p", "high=0.3", "--describe"},
         with({{kThresh, 0.5f}, {kHigh, 0.3f}}),
         44100},
    };
    for (const Case& c : cases) {
        const RunResult run = runRenderer(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        // The whole output is compared, so any extra line on standard output fails the case.
        EXPECT_EQ(run.out, describeSetting(c.values, c.rate)) << c.what;
    }
    // A rate that is not a number, a rate of zero and a value given to --describe itself are usage
    // errors: exit code 2 and no partial description.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--describe", "-r", "fast"}, {"--describe", "-r", "0"}, {"--describe=yes"}}) {
        const RunResult run = runRenderer(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.back();
        EXPECT_TRUE(run.out.empty()) << bad.back();
    }
}

}  // namespace
}  // namespace tandrel::cli::test
