// kernel-render OUT: renders one fixed scene through the VST-rules kernel,
// starting from fixed noise states, and writes what it produced:
//   uint32 frame count F, then F interleaved float32 frames (single precision),
//   F interleaved float64 frames (double precision), then the final noise
//   states (L, R) of the single- and of the double-precision run.
// Built for Linux, Win64 and Win32, so their C runtimes' maths can be compared.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "VstTestHost.h"
#include "core/StripKernel.h"

namespace {

using tandrel::StripKernel;
using tandrel::VstRules;
using Kernel = StripKernel<VstRules>;

struct SceneBlock {
    std::int32_t frames;
    float sampleRate;
    tandrel::ParameterValues values;
};

// Blocks at three rates with busy settings; the levels stay under the clipper.
const SceneBlock kScene[] = {
    {512, 44100.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f}},
    {700, 44100.0f, {0.8f, 0.3f, 0.65f, 0.7f, 0.2f, 0.6f, 0.4f, 0.75f, 0.6f, 0.6f}},
    {333, 48000.0f, {0.8f, 0.3f, 0.65f, 0.7f, 0.2f, 0.6f, 0.4f, 0.75f, 0.6f, 0.6f}},
    {1024, 96000.0f, {0.2f, 0.9f, 0.35f, 0.55f, 0.9f, 0.1f, 0.7f, 0.3f, 0.3f, 0.45f}},
    {480, 22050.0f, {0.6f, 0.6f, 0.4f, 0.9f, 0.5f, 0.5f, 0.8f, 0.2f, 0.8f, 0.55f}},
    {16384, 44100.0f, {0.7f, 0.4f, 0.6f, 0.65f, 0.35f, 0.55f, 0.45f, 0.6f, 0.5f, 0.5f}},
};

// Exactly the same input on every platform: a sine from a two-term
// recurrence (only + and x) plus xorshift noise.
class SceneInput {
public:
    void next(double& left, double& right) {
        const double y = 1.9797349455598832 * y1 - y2;  // 2 cos(2 pi 1000 / 44100)
        y2 = y1;
        y1 = y;
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double n = static_cast<double>(noise) / 4294967296.0 - 0.5;
        left = 0.15 * y + 0.03 * n;
        right = 0.12 * y - 0.05 * n;
    }

private:
    double y1 = 0.0, y2 = -0.14199431795762676;  // sin of minus one step
    std::uint32_t noise = 2463534242u;
};

template <class Sample>
std::vector<Sample> render(Kernel& kernel) {
    kernel.noiseStateL = 0x9E3779B9u;
    kernel.noiseStateR = 0x7F4A7C15u;
    SceneInput input;
    std::vector<Sample> out;
    for (const SceneBlock& block : kScene) {
        const auto n = static_cast<std::size_t>(block.frames);
        std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
        for (std::size_t i = 0; i < n; ++i) {
            double l, r;
            input.next(l, r);
            inL[i] = static_cast<Sample>(l);
            inR[i] = static_cast<Sample>(r);
        }
        kernel.process(inL.data(), inR.data(), outL.data(), outR.data(), block.frames,
                       Kernel::Settings{block.values, block.sampleRate});
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(outL[i]);
            out.push_back(outR[i]);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernel-render OUT\n");
        return 2;
    }
    Kernel singleKernel, doubleKernel;
    const std::vector<float> single = render<float>(singleKernel);
    const std::vector<double> twice = render<double>(doubleKernel);
    const std::uint32_t frames = static_cast<std::uint32_t>(single.size() / 2);
    const std::uint32_t states[] = {singleKernel.noiseStateL, singleKernel.noiseStateR,
                                    doubleKernel.noiseStateL, doubleKernel.noiseStateR};
    std::FILE* f = std::fopen(tandrel::vsthost::nativePath(argv[1]).c_str(), "wb");
    if (f == nullptr) return 1;
    bool ok = std::fwrite(&frames, sizeof frames, 1, f) == 1;
    ok = ok && std::fwrite(single.data(), sizeof(float), single.size(), f) == single.size();
    ok = ok && std::fwrite(twice.data(), sizeof(double), twice.size(), f) == twice.size();
    ok = ok && std::fwrite(states, sizeof states, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
