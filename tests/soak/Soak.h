#pragma once
// What the soak drivers share: their arguments, a generator of their own (the
// plug-ins draw their noise seeds from the C library's), the synthetic input,
// the block sizes and sample rates a host sends, and the run's figures with
// its verdict.
//
// A run is a series of stretches of input. Each stretch is generated, then
// handed to the deliverable block by block with the host's calls between the
// blocks, and only that part is timed; its output is checked afterwards.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

namespace tandrel::soak {

// Every output sample must stay within the clipper's ceiling.
inline constexpr double kOutputCeiling = 0.94;
// Resident memory may move this much between the end of the first stretch
// and the end of the run; a leak of a few bytes per block exceeds it many
// times over within the hour.
inline constexpr long kResidentGrowthBoundKb = 1024;
// The address sanitizer keeps freed blocks and its own records resident, so
// its builds report memory without checking it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentGrowthChecked = false;
#else
inline constexpr bool kResidentGrowthChecked = true;
#endif

struct Arguments {
    std::vector<std::string> positional;
    double minutes;
    std::uint64_t seed = 1;
};

// DRIVER ... [--minutes M] [--seed N]; prints the usage and exits on a fault.
inline Arguments parseArguments(int argc, char** argv, std::size_t positionalCount,
                                double defaultMinutes, const char* usage) {
    Arguments a;
    a.minutes = defaultMinutes;
    auto fail = [&](const std::string& problem) {
        std::fprintf(stderr, "%s: %s\nusage: %s %s\n", argv[0], problem.c_str(), argv[0], usage);
        std::exit(2);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" || arg == "--seed") {
            if (i + 1 >= argc) fail("missing value after " + arg);
            const std::string text = argv[++i];
            char* end = nullptr;
            if (arg == "--minutes") {
                a.minutes = std::strtod(text.c_str(), &end);
                if (*end != '\0' || !(a.minutes > 0.0)) fail("bad minutes '" + text + "'");
            } else {
                a.seed = std::strtoull(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0') fail("bad seed '" + text + "'");
            }
        } else if (arg.rfind("--", 0) == 0) {
            fail("unknown option " + arg);
        } else {
            a.positional.push_back(arg);
        }
    }
    if (a.positional.size() != positionalCount) fail("wrong number of arguments");
    return a;
}

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // 0 .. n-1
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }
    bool chance(double p) { return uniform() < p; }
    double logUniform(double low, double high) {
        return low * std::exp(uniform() * std::log(high / low));
    }

private:
    std::uint64_t state;
};

// A parameter value as automation sends it: mostly anywhere in 0..1, often
// one of the ends, sometimes a small step from where it was.
inline float automationValue(Random& random, float previous) {
    const std::uint32_t kind = random.below(10);
    if (kind == 0) return 0.0f;
    if (kind == 1) return 1.0f;
    if (kind <= 3)
        return std::clamp(previous + static_cast<float>(random.uniform() - 0.5) * 0.02f, 0.0f,
                          1.0f);
    return static_cast<float>(random.uniform());
}

// Deterministic stereo input as scenes of 10 ms to 4 s: tones, noise, both,
// digital silence, a fade down through the float denormals, hot bursts up to
// four times full scale, offsets and clicks.
class SyntheticSignal {
public:
    explicit SyntheticSignal(std::uint64_t seed) : random(seed ^ 0x5eedf00du), noiseState(1) {}

    void fill(float* left, float* right, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            if (sceneFramesLeft == 0) startScene();
            --sceneFramesLeft;
            double l = 0.0, r = 0.0;
            frame(l, r);
            left[i] = static_cast<float>(l);
            right[i] = static_cast<float>(r);
        }
    }

private:
    enum class Scene {
        Tones,
        Noise,
        TonesAndNoise,
        Silence,
        FadeToDenormals,
        Burst,
        Offset,
        Clicks
    };
    struct Partial {
        double phase = 0.0, step = 0.0, amplitude = 0.0;
        double next() {
            const double v = amplitude * std::sin(phase);
            phase += step;
            if (phase > 6.283185307179586) phase -= 6.283185307179586;
            return v;
        }
    };
    static constexpr int kPartials = 3;
    static constexpr double kFramesPerSecond = 44100.0;

    void startScene() {
        static constexpr Scene kinds[] = {
            Scene::Tones,         Scene::Tones,   Scene::Noise,           Scene::TonesAndNoise,
            Scene::TonesAndNoise, Scene::Silence, Scene::FadeToDenormals, Scene::Burst,
            Scene::Offset,        Scene::Clicks};
        scene = kinds[random.below(sizeof kinds / sizeof kinds[0])];
        const double seconds =
            scene == Scene::Burst ? random.logUniform(0.01, 0.3) : random.logUniform(0.05, 4.0);
        sceneFrames = sceneFramesLeft =
            std::max<std::uint64_t>(1, std::uint64_t(seconds * kFramesPerSecond));
        const double level =
            scene == Scene::Burst ? random.logUniform(1.2, 4.0) : random.logUniform(0.05, 0.9);
        for (Partial* channel : {partialsL, partialsR})
            for (int p = 0; p < kPartials; ++p) {
                channel[p].step =
                    6.283185307179586 * random.logUniform(20.0, 18000.0) / kFramesPerSecond;
                channel[p].amplitude = level / kPartials * random.uniform() * 2.0;
            }
        noiseLevel = scene == Scene::Burst ? level : random.logUniform(0.01, 0.8);
        offsetL = (random.uniform() - 0.5) * 2.4;
        offsetR = (random.uniform() - 0.5) * 2.4;
        stereo = random.below(4);  // 0: mono, 1: anti-phase, else independent
    }

    double noise() {  // xorshift32, -1 .. 1
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return static_cast<double>(noiseState) * (2.0 / 4294967296.0) - 1.0;
    }

    double tones(Partial* partials) {
        double v = 0.0;
        for (int p = 0; p < kPartials; ++p) v += partials[p].next();
        return v;
    }

    void frame(double& l, double& r) {
        switch (scene) {
        case Scene::Tones:
            l = tones(partialsL);
            r = tones(partialsR);
            break;
        case Scene::Noise:
            l = noiseLevel * noise();
            r = noiseLevel * noise();
            break;
        case Scene::TonesAndNoise:
            l = tones(partialsL) + 0.3 * noiseLevel * noise();
            r = tones(partialsR) + 0.3 * noiseLevel * noise();
            break;
        case Scene::Silence: break;
        case Scene::FadeToDenormals: {
            // 0.5 down to 1e-44 over the scene, past the smallest normal float.
            const double t =
                1.0 - static_cast<double>(sceneFramesLeft) / static_cast<double>(sceneFrames);
            const double fade = 0.5 * std::pow(10.0, -44.0 * t);
            l = fade * tones(partialsL);
            r = fade * tones(partialsR);
            break;
        }
        case Scene::Burst:
            l = noiseLevel * noise();
            r = noiseLevel * noise();
            break;
        case Scene::Offset:
            l = offsetL + tones(partialsL);
            r = offsetR + tones(partialsR);
            break;
        case Scene::Clicks:
            l = random.chance(0.001) ? 3.0 * noise() : 0.01 * noise();
            r = random.chance(0.001) ? 3.0 * noise() : 0.01 * noise();
            break;
        }
        if (stereo == 0)
            r = l;
        else if (stereo == 1)
            r = -l;
    }

    Random random;
    std::uint32_t noiseState;
    Scene scene = Scene::Silence;
    std::uint64_t sceneFrames = 0, sceneFramesLeft = 0;
    Partial partialsL[kPartials], partialsR[kPartials];
    double noiseLevel = 0.0, offsetL = 0.0, offsetR = 0.0;
    std::uint32_t stereo = 2;
};

// Block sizes as hosts send them, up to the announced maximum: powers of two,
// odd sizes, tiny blocks, now and then a run of 2000 to 60000 one-frame
// blocks (sample-accurate automation), and empty blocks where allowed.
class BlockSizes {
public:
    BlockSizes(Random& random, int maximum, bool allowEmpty)
        : random(random), maximum(maximum), allowEmpty(allowEmpty) {}

    int next() {
        if (oneFrameRunLeft > 0) {
            --oneFrameRunLeft;
            ++oneFrameBlockCount;
            return 1;
        }
        if (random.chance(0.002)) {
            oneFrameRunLeft = 2000 + random.below(58001);
            return next();
        }
        const std::uint32_t kind = random.below(100);
        if (kind < 2 && allowEmpty) {
            ++emptyBlockCount;
            return 0;
        }
        if (kind < 40) return std::min(maximum, 32 << random.below(8));
        if (kind < 80)
            return 1 + static_cast<int>(random.below(static_cast<std::uint32_t>(maximum)));
        if (kind < 95) return 1 + static_cast<int>(random.below(16));
        return maximum;
    }

    std::uint64_t oneFrameBlocks() const { return oneFrameBlockCount; }
    std::uint64_t emptyBlocks() const { return emptyBlockCount; }

private:
    Random& random;
    int maximum;
    bool allowEmpty;
    std::uint32_t oneFrameRunLeft = 0;
    std::uint64_t oneFrameBlockCount = 0, emptyBlockCount = 0;
};

// A sample rate a host may run at, the common ones most often; 44100.5 is
// not a whole number, 384000 and 8000 are the far ends.
inline double drawRate(Random& random) {
    static constexpr struct {
        double rate;
        std::uint32_t weight;
    } rates[] = {{44100.0, 30}, {48000.0, 30}, {88200.0, 8},  {96000.0, 10},
                 {22050.0, 4},  {32000.0, 4},  {176400.0, 2}, {192000.0, 4},
                 {11025.0, 2},  {8000.0, 2},   {44100.5, 2},  {384000.0, 1}};
    std::uint32_t total = 0;
    for (const auto& r : rates) total += r.weight;
    std::uint32_t pick = random.below(total);
    for (const auto& r : rates) {
        if (pick < r.weight) return r.rate;
        pick -= r.weight;
    }
    return 44100.0;
}

// The process's resident memory in kB: VmRSS on Linux, the working set on
// Windows (kernel32's own entry, so the program needs no psapi.dll); -1 when
// it cannot be read.
inline long residentKilobytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.WorkingSetSize / 1024);
#else
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
#endif
}

// The largest output magnitude and the non-finite samples.
struct OutputCheck {
    double peak = 0.0;
    std::uint64_t nonFinite = 0;

    template <class Sample>
    void scan(const Sample* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double v = static_cast<double>(samples[i]);
            if (!std::isfinite(v))
                ++nonFinite;
            else
                peak = std::max(peak, std::fabs(v));
        }
    }
};

// The run's clock in audio time and its figures: resident memory after the
// first stretch, at the middle and after the last (the deliverable still
// loaded), the time per frame over the
// first and the last minute of audio, the output's peak and faults.
class SoakRun {
public:
    using Clock = std::chrono::steady_clock;

    SoakRun(std::string deliverable, const Arguments& arguments)
        : deliverable(std::move(deliverable)),
          targetSeconds(arguments.minutes * 60.0),
          seed(arguments.seed),
          started(Clock::now()),
          residentBefore(residentKilobytes()) {}

    bool done() const { return audioSeconds >= targetSeconds; }
    double audioPosition() const { return audioSeconds; }

    // One stretch handed over: its length in audio seconds and frames, and
    // the time its calls took.
    void record(double stretchSeconds, std::uint64_t stretchFrames, Clock::duration spent) {
        const double ns = std::chrono::duration<double, std::nano>(spent).count();
        if (audioSeconds < 60.0) {
            firstMinute.frames += stretchFrames;
            firstMinute.ns += ns;
        }
        if (audioSeconds >= targetSeconds - 60.0) {
            lastMinute.frames += stretchFrames;
            lastMinute.ns += ns;
        }
        const bool crossesMiddle =
            audioSeconds < targetSeconds / 2 && audioSeconds + stretchSeconds >= targetSeconds / 2;
        audioSeconds += stretchSeconds;
        frames += stretchFrames;
        residentEnd = residentKilobytes();
        if (residentStart < 0) residentStart = residentEnd;
        if (crossesMiddle) residentMiddle = residentEnd;
    }

    // A host call that failed or an answer that is wrong; the first few are
    // kept for the report.
    void fault(const std::string& what) {
        if (faults++ < 5) faultTexts.push_back(what);
    }

    // Another line of the report: what the host did.
    void note(const std::string& line) { notes.push_back(line); }

    OutputCheck output;

    // Prints the report and its summary row; the exit status.
    int finish() {
        if (residentMiddle < 0) residentMiddle = residentEnd;
        const double wall = std::chrono::duration<double>(Clock::now() - started).count();
        const bool memoryKnown = residentStart >= 0 && residentEnd >= 0;
        const long growth = memoryKnown ? residentEnd - residentStart : 0;
        std::vector<std::string> failures;
        if (output.nonFinite > 0) failures.push_back("non-finite output");
        if (output.peak > kOutputCeiling) failures.push_back("output above the ceiling");
        if (kResidentGrowthChecked && growth > kResidentGrowthBoundKb)
            failures.push_back("resident memory grew");
        if (faults > 0) failures.push_back("host calls failed");

        std::printf("%s: seed %llu, %.1f min of audio, %llu frames\n", deliverable.c_str(),
                    static_cast<unsigned long long>(seed), audioSeconds / 60.0,
                    static_cast<unsigned long long>(frames));
        for (const std::string& line : notes) std::printf("  %s\n", line.c_str());
        if (memoryKnown)
            std::printf(
                "  resident memory: %ld kB before loading, %ld kB after the first stretch, "
                "%ld kB at the middle, %ld kB at the end (growth %ld kB, %s)\n",
                residentBefore, residentStart, residentMiddle, residentEnd, growth,
                kResidentGrowthChecked
                    ? ("bound " + std::to_string(kResidentGrowthBoundKb) + " kB").c_str()
                    : "not checked under the address sanitizer");
        else
            std::printf("  resident memory: not readable on this system, not checked\n");
        std::printf("  largest |output| %.9g (ceiling %.2f), non-finite samples %llu\n",
                    output.peak, kOutputCeiling, static_cast<unsigned long long>(output.nonFinite));
        std::printf("  time per frame: %.1f ns over the first minute, %.1f ns over the last\n",
                    firstMinute.nsPerFrame(), lastMinute.nsPerFrame());
        std::printf("  wall time %.1f s\n", wall);
        for (const std::string& f : faultTexts) std::printf("  fault: %s\n", f.c_str());
        if (faults > faultTexts.size())
            std::printf("  ... %llu faults in all\n", static_cast<unsigned long long>(faults));
        std::string verdict = failures.empty() ? "pass" : "FAIL:";
        for (const std::string& f : failures) verdict += " " + f + ";";
        std::printf("  %s\n", verdict.c_str());
        std::printf("| %s | %.1f | %ld / %ld / %ld | %.9g | %llu | %.1f | %.1f | %.1f | %s |\n",
                    deliverable.c_str(), audioSeconds / 60.0, residentStart, residentMiddle,
                    residentEnd, output.peak, static_cast<unsigned long long>(output.nonFinite),
                    firstMinute.nsPerFrame(), lastMinute.nsPerFrame(), wall,
                    failures.empty() ? "pass" : "FAIL");
        std::fflush(stdout);
        return failures.empty() ? 0 : 1;
    }

private:
    struct Span {
        std::uint64_t frames = 0;
        double ns = 0.0;
        double nsPerFrame() const { return frames > 0 ? ns / static_cast<double>(frames) : 0.0; }
    };

    std::string deliverable;
    double targetSeconds;
    std::uint64_t seed;
    Clock::time_point started;
    long residentBefore, residentStart = -1, residentMiddle = -1, residentEnd = -1;
    double audioSeconds = 0.0;
    std::uint64_t frames = 0;
    Span firstMinute, lastMinute;
    std::uint64_t faults = 0;
    std::vector<std::string> faultTexts, notes;
};

}  // namespace tandrel::soak
