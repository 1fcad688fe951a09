#pragma once
// Small helpers for driving the kernel over whole signals in tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/StripKernel.h"

namespace tandrel::test {

template <class Sample>
struct StereoBuffer {
    std::vector<Sample> left, right;
    explicit StereoBuffer(std::size_t n = 0) : left(n), right(n) {}
    std::size_t size() const { return left.size(); }
};

// A busy stereo signal at frame t: tones, a stretch of near silence that the
// denormal guard replaces, and peaks past full scale for the clipper.
template <class Sample>
Sample busySignal(std::size_t t, int channel) {
    const double x = static_cast<double>(t);
    if (t % 2000 > 1800) return static_cast<Sample>(channel == 0 ? 1e-30 : -1e-32);
    const double tone =
        0.6 * std::sin(0.031 * x + channel) + 0.45 * std::sin(0.0071 * x * (1 + channel));
    return static_cast<Sample>(t % 700 < 20 ? 1.4 * tone : tone);
}

// n frames of the busy signal from frame `from`, and one canary sample past
// them, which shows nothing is read or written beyond the block.
template <class Sample>
StereoBuffer<Sample> busyInputWithCanary(std::size_t from, std::size_t n, Sample canary) {
    StereoBuffer<Sample> in;
    in.left.assign(n + 1, canary);
    in.right.assign(n + 1, canary);
    for (std::size_t i = 0; i < n; ++i) {
        in.left[i] = busySignal<Sample>(from + i, 0);
        in.right[i] = busySignal<Sample>(from + i, 1);
    }
    return in;
}

// Reproducible noise in [-amplitude, amplitude), from its own xorshift state.
class TestNoise {
public:
    explicit TestNoise(std::uint32_t seed) : x_(seed ? seed : 1) {}
    double next(double amplitude) {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return static_cast<double>(static_cast<std::int32_t>(x_)) / 2147483648.0 * amplitude;
    }
    template <class Sample>
    StereoBuffer<Sample> stereo(std::size_t n, double amplitude) {
        StereoBuffer<Sample> b(n);
        for (std::size_t i = 0; i < n; ++i) {
            b.left[i] = static_cast<Sample>(next(amplitude));
            b.right[i] = static_cast<Sample>(next(amplitude));
        }
        return b;
    }

private:
    std::uint32_t x_;
};

template <class Rules>
StripKernel<Rules> seededKernel(std::uint32_t seedL = 4294950001u,
                                std::uint32_t seedR = 4294939999u,
                                Encoding encoding = fastestEncoding()) {
    StripKernel<Rules> k(encoding);
    k.noiseStateL = seedL;
    k.noiseStateR = seedR;
    return k;
}

template <class Rules>
BlockSettings<Rules> settingsOf(const ParameterValues& values,
                                typename Rules::SampleRate rate = 44100) {
    return BlockSettings<Rules>{values, rate};
}

// Processes `in` in blocks of `blockSize` frames and returns the output.
template <class Rules, class Sample>
StereoBuffer<Sample> render(StripKernel<Rules>& k, const StereoBuffer<Sample>& in,
                            const BlockSettings<Rules>& settings, std::size_t blockSize) {
    StereoBuffer<Sample> out(in.size());
    for (std::size_t pos = 0; pos < in.size(); pos += blockSize) {
        const std::size_t n = std::min(blockSize, in.size() - pos);
        k.process(in.left.data() + pos, in.right.data() + pos, out.left.data() + pos,
                  out.right.data() + pos, static_cast<typename Rules::FrameCount>(n), settings);
    }
    return out;
}

inline std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    return u;
}
inline std::uint32_t bitsOf(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The state groups in which two kernels (of either form) differ, bit for
// bit, in the state's order and separated by commas; empty when the whole
// chain state is the same.
template <class A, class B>
std::string differingStateGroups(const A& a, const B& b) {
    const auto bits = [](const auto& x, const auto& y) {
        static_assert(sizeof x == sizeof y);
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    const struct {
        const char* name;
        bool same;
    } groups[] = {
        {"high crossover", bits(a.crossoverHigh, b.crossoverHigh)},
        {"middle crossover", bits(a.crossoverMid, b.crossoverMid)},
        {"low crossover", bits(a.crossoverLow, b.crossoverLow)},
        {"dynamics windows", bits(a.dynamics, b.dynamics)},
        {"left clipper", bits(a.heldSampleL, b.heldSampleL) && a.clippedHighL == b.clippedHighL &&
                             a.clippedLowL == b.clippedLowL},
        {"right clipper", bits(a.heldSampleR, b.heldSampleR) && a.clippedHighR == b.clippedHighR &&
                              a.clippedLowR == b.clippedLowR},
        {"fader ramp", bits(a.fader, b.fader)},
        {"noise states", a.noiseStateL == b.noiseStateL && a.noiseStateR == b.noiseStateR},
    };
    std::string differing;
    for (const auto& g : groups)
        if (!g.same) differing += (differing.empty() ? "" : ", ") + std::string(g.name);
    return differing;
}

}  // namespace tandrel::test
