// The equaliser response plot: measured from the band network, checked
// against known split frequencies and against a steady sine through the network.

#include <gtest/gtest.h>

#include <cmath>

#include "RendererHarness.h"
#include "cli/ResponsePlot.h"
#include "core/stages/BandNetwork.h"

namespace tandrel::cli::test {
namespace {

// Picks the measured point nearest to hz by ratio, not by difference: from 30 Hz, 60 Hz is as far
// as 15 Hz. On a tie the earlier point stays. The curve must not be empty, since point 0 is the
// starting candidate, and hz and db must run in parallel.
double dbAt(const ResponseCurve& c, double hz) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < c.hz.size(); ++i)
        if (std::fabs(std::log(c.hz[i] / hz)) < std::fabs(std::log(c.hz[best] / hz))) best = i;
    return c.db[best];
}

TEST(ResponsePlot, DefaultsAreFlatWithTheDefaultSplits) {
    const ResponseCurve c = measureResponse(defaultParameterValues(), 44100.0f);
    ASSERT_EQ(c.hz.size(), 400u);
    EXPECT_DOUBLE_EQ(c.hz.front(), 20.0);
    EXPECT_NEAR(c.hz.back(), 20000.0, 1e-6);
    // ASSERT stops at the first point that is off, so a broken curve gives one failure and not up
    // to 400.
    for (double db : c.db) ASSERT_NEAR(db, 0.0, 1e-9);
    // Controls 0.75, 0.5 and 0.25 cubed, times 20 kHz.
    EXPECT_NEAR(c.splitHz[0], 8437.5, 1e-6);
    EXPECT_NEAR(c.splitHz[1], 2500.0, 1e-6);
    EXPECT_NEAR(c.splitHz[2], 312.5, 1e-6);
}

// Each case moves one control away from its default and looks at both ends of the spectrum: the
// band it belongs to must move by more than 2 dB, the far end must stay within 0.5 dB of flat.
TEST(ResponsePlot, BandGainsShowWhereTheyAct) {
    struct Case {
        const char* what;
        std::size_t index;
        float value;
        double lowDb, highDb;  // expected signs at 30 Hz and 18 kHz: -1, 0, +1
    };
    const Case cases[] = {
        {"top band boosted", kHigh, 1.0f, 0, +1},
        {"top band cut", kHigh, 0.1f, 0, -1},
        {"bottom band boosted", kBass, 0.9f, +1, 0},
        {"bottom band removed", kBass, 0.0f, -1, 0},
    };
    for (const Case& c : cases) {
        ParameterValues v = defaultParameterValues();
        v[c.index] = c.value;
        const ResponseCurve curve = measureResponse(v, 48000.0f);
        // The sign is a double so that it can share a pair with the frequency and multiply the
        // level below.
        for (auto [hz, sign] : {std::pair{30.0, c.lowDb}, std::pair{18000.0, c.highDb}}) {
            const double db = dbAt(curve, hz);
            if (sign == 0)
                EXPECT_NEAR(db, 0.0, 0.5) << c.what << " at " << hz;
            else
                EXPECT_GT(db * sign, 2.0) << c.what << " at " << hz << ": " << db;
        }
    }
}

// The amplitude of a long sine through the network matches the curve.
TEST(ResponsePlot, AgreesWithASteadySine) {
    ParameterValues v = defaultParameterValues();
    v[kHigh] = 0.9f;
    v[kHMid] = 0.2f;
    v[kBass] = 0.8f;
    v[kLMidF] = 0.3f;
    const float rate = 44100.0f;
    const ResponseCurve curve = measureResponse(v, rate);
    for (std::size_t i : {std::size_t{40}, std::size_t{200}, std::size_t{330}}) {
        // The crossovers carry the filter state from sample to sample, so each frequency starts
        // with fresh ones; otherwise the tail of the previous sine would leak into this
        // measurement.
        Crossover high, mid, low;
        const BandNetworkDesign d = CrossoverDesign::design(v, rate, high, mid, low);
        const double w = 2.0 * 3.141592653589793 * curve.hz[i] / rate;
        double peak = 0.0;
        for (int n = 0; n < 300000; ++n) {
            const double y = BandNetwork::step<LeftChannel>(high, mid, low, d, std::sin(w * n));
            // The first 200,001 samples, about 4.5 s at 44.1 kHz, are left out so that the
            // start-up transient has died away. The peak is then taken over the remaining 99,999,
            // enough for some sample to fall close to the crest of the sine.
            if (n > 200000) peak = std::max(peak, std::fabs(y));
        }
        // The input sine has amplitude 1, so the output peak is the gain itself and its decibel
        // value can be compared with the curve directly.
        EXPECT_NEAR(20.0 * std::log10(peak), curve.db[i], 0.01) << curve.hz[i] << " Hz";
    }
}

TEST(ResponsePlot, SvgMarksTheThreeSplits) {
    const std::string svg =
        responseSvg(measureResponse(defaultParameterValues(), 44100.0f), defaultParameterValues());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    std::size_t splits = 0;
    // The step past each match keeps the next search from finding the same one again; the loop
    // ends when find returns npos.
    for (std::size_t at = 0; (at = svg.find("class=\"split\"", at)) != std::string::npos; ++at)
        ++splits;
    EXPECT_EQ(splits, 3u);
    // The labels round the default splits: 8437.5 Hz is shown as 8.44 kHz and 312.5 Hz as 313 Hz.
    EXPECT_NE(svg.find("high split 8.44 kHz"), std::string::npos);
    EXPECT_NE(svg.find("low split 313 Hz"), std::string::npos);
}

// At a low rate the plot stops below half the rate; the renderer takes the rate
// from the first input.
TEST(ResponsePlot, RendererPlotsAtTheInputRate) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", testSignal(1000, 2, 22050), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const RunResult run =
        runRenderer({"-q", "--plot", dir / "eq.svg", dir / "in.wav", dir / "out.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(slurp(dir / "eq.svg").find("magnitude response at 22050 Hz"), std::string::npos);
    // Half of 22050 Hz is 11025 Hz, so the usual 20 kHz end of the plot cannot be reached here.
    EXPECT_LT(measureResponse(defaultParameterValues(), 22050.0f).hz.back(), 11025.0);
}

// An unreadable INPUT fails on its own, as without --plot; the plot takes the
// rate of the first INPUT that opens, 44.1 kHz when none does.
TEST(ResponsePlot, UnreadableFirstInputLeavesTheBatchAndThePlot) {
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> rendered;
        const char* rate;
    };
    const Case cases[] = {
        {"a readable file after it", {"bad.wav", "good.wav"}, {"good.wav"}, "22050"},
        {"no readable file", {"bad.wav"}, {}, "44100"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directory(dir / "out");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the renderer runs.
        std::ofstream(dir / "bad.wav") << "junk";
        // Written in both cases but passed to the renderer in one. In the other the plot must say
        // 44100 although a 22050 Hz file lies in the same folder.
        writeAudio(dir / "good.wav", testSignal(1000, 2, 22050), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::vector<std::string> args{"-q", "--plot", dir / "eq.svg", "-o", dir / "out"};
        for (const std::string& input : c.inputs) args.push_back(dir / input);
        const RunResult run = runRenderer(args);
        // One bad input makes the whole run exit with 1, even when the other input was rendered.
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.err, "tandrel-render: cannot read " + dir / "bad.wav" +
                               ": not an audio file libsndfile knows\n")
            << c.what;
        std::vector<std::string> rendered;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            rendered.push_back(e.path().filename());
        // Directory iteration has no fixed order; the lists can be compared unsorted because a
        // case expects one name at most.
        EXPECT_EQ(rendered, c.rendered) << c.what;
        EXPECT_NE(
            slurp(dir / "eq.svg").find(std::string("magnitude response at ") + c.rate + " Hz"),
            std::string::npos)
            << c.what;
    }
}

}  // namespace
}  // namespace tandrel::cli::test
