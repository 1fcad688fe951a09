// A fixed battery through the kernel, with a hash of every block's output:
// the golden scenarios, then long seeded runs of random blocks, parameters,
// rates and inputs on both precisions and both rule sets. Every build writes
// the same file, bit for bit; tests/compare-battery-hashes.sh compares the
// files of the builds present.
//
//     render_battery OUT.txt
//
// Each line of OUT.txt is "SECTION BLOCK HASH" (FNV-1a, 64 bits, over the
// block's left then right output bytes); the last is "all - HASH", the hash
// of the hashes. The battery runs in every encoding the processor has and
// fails when they disagree.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GoldenScenario.h"
#include "ScopedFlushToZero.h"
#include "core/StripKernel.h"

namespace tandrel {
namespace {

struct Fnv1a {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
};

struct BlockHash {
    std::string section;
    std::uint64_t hash;
};

// splitmix64: the battery's own generator, the same sequence everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
};

template <class Kernel, class Sample>
std::uint64_t runBlock(Kernel& kernel, const Sample* inL, const Sample* inR, std::int64_t frames,
                       const typename Kernel::Settings& settings, bool flushToZero) {
    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::vector<Sample> outL(n), outR(n);
    const auto count = static_cast<typename Kernel::FrameCount>(frames);
    if (flushToZero) {
        test::ScopedFlushToZero ftz;
        kernel.process(inL, inR, outL.data(), outR.data(), count, settings);
    } else {
        kernel.process(inL, inR, outL.data(), outR.data(), count, settings);
    }
    Fnv1a f;
    f.add(outL.data(), n * sizeof(Sample));
    f.add(outR.data(), n * sizeof(Sample));
    return f.h;
}

template <class Rules>
void runScenario(const golden::Scenario& s, Encoding encoding, std::vector<BlockHash>& out) {
    StripKernel<Rules> kernel(encoding);
    kernel.noiseStateL = s.seedL;
    kernel.noiseStateR = s.seedR;
    std::size_t offset32 = 0, offset64 = 0;
    for (const golden::Block& b : s.blocks) {
        typename StripKernel<Rules>::Settings settings;
        settings.values = b.values;
        if constexpr (Rules::kHasDoublePath)
            settings.sampleRate = b.vstRate();
        else
            settings.sampleRate = b.auRate();
        const std::size_t n = b.frames > 0 ? static_cast<std::size_t>(b.frames) : 0;
        std::uint64_t h;
        if constexpr (Rules::kHasDoublePath) {
            if (b.isDouble) {
                h = runBlock(kernel, s.inL64.data() + offset64, s.inR64.data() + offset64, b.frames,
                             settings, false);
                offset64 += n;
                out.push_back({s.name, h});
                continue;
            }
        }
        h = runBlock(kernel, s.inL32.data() + offset32, s.inR32.data() + offset32, b.frames,
                     settings, b.auRules);
        offset32 += n;
        out.push_back({s.name, h});
    }
}

// A parameter value: mostly anywhere in 0..1, sometimes an end, the middle
// or a value outside the range that a host may send.
float randomParameter(Random& r) {
    static constexpr float kSpecial[] = {0.0f, 1.0f, 0.5f, 1.5f, -0.25f};
    if (r.below(8) == 0) return kSpecial[r.below(5)];
    return static_cast<float>(r.unit());
}

double randomRate(Random& r) {
    static constexpr double kCommon[] = {44100, 48000, 88200, 96000, 192000, 22050, 8000};
    if (r.below(4) == 0) return 1000.0 + r.unit() * 400000.0;
    return kCommon[r.below(7)];
}

// Input of one block: tones and noise at a random level, sometimes silence,
// denormals or a non-finite sample from upstream.
template <class Sample>
void randomInput(Random& r, std::vector<Sample>& l, std::vector<Sample>& rr, std::size_t n) {
    static constexpr double kLevel[] = {0.0, 1e-30, 1e-6, 0.05, 0.5, 1.0, 4.0};
    const double level = kLevel[r.below(7)];
    const double step = r.unit() * 0.2;
    l.resize(n);
    rr.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A triangle at `step` per frame plus noise: no library sine.
        const double phase = static_cast<double>(i) * step;
        const double tri =
            2.0 * (phase - static_cast<double>(static_cast<std::int64_t>(phase))) - 1.0;
        l[i] = static_cast<Sample>(level * (0.5 * tri + 0.5 * (2.0 * r.unit() - 1.0)));
        rr[i] = static_cast<Sample>(level * (2.0 * r.unit() - 1.0));
    }
    if (n > 0 && r.below(16) == 0) {
        static constexpr double kOdd[] = {__builtin_nan(""), __builtin_inf(), -__builtin_inf()};
        l[r.below(static_cast<std::uint32_t>(n))] = static_cast<Sample>(kOdd[r.below(3)]);
    }
}

std::int64_t randomFrames(Random& r, bool signedCount) {
    const std::uint32_t kind = r.below(10);
    if (kind < 3) return 1;  // sample-accurate automation
    if (kind == 3) return signedCount && r.below(2) ? -1 : 0;
    if (kind < 6) return 2 + r.below(63);
    return 64 + r.below(1100);
}

template <class Rules>
void runRandom(const char* section, std::uint64_t seed, Encoding encoding, int blocks,
               std::vector<BlockHash>& out) {
    Random r{seed};
    StripKernel<Rules> kernel(encoding);
    kernel.noiseStateL = static_cast<std::uint32_t>(r.next());
    kernel.noiseStateR = static_cast<std::uint32_t>(r.next());
    typename StripKernel<Rules>::Settings settings;
    for (std::size_t i = 0; i < kParameterCount; ++i) settings.values[i] = randomParameter(r);
    settings.sampleRate = static_cast<typename Rules::SampleRate>(randomRate(r));
    std::vector<float> l32, r32;
    std::vector<double> l64, r64;
    for (int b = 0; b < blocks; ++b) {
        // One or two parameters move most blocks, all of them now and then;
        // the rate changes rarely.
        if (r.below(16) == 0)
            for (std::size_t i = 0; i < kParameterCount; ++i)
                settings.values[i] = randomParameter(r);
        else if (r.below(3) != 0)
            settings.values[r.below(kParameterCount)] = randomParameter(r);
        if (r.below(64) == 0)
            settings.sampleRate = static_cast<typename Rules::SampleRate>(randomRate(r));
        const std::int64_t frames = randomFrames(r, Rules::kHasDoublePath);
        const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::uint64_t h = 0;
        if (Rules::kHasDoublePath && r.below(2) == 0) {
            randomInput(r, l64, r64, n);
            if constexpr (Rules::kHasDoublePath)
                h = runBlock(kernel, l64.data(), r64.data(), frames, settings, false);
        } else {
            randomInput(r, l32, r32, n);
            h = runBlock(kernel, l32.data(), r32.data(), frames, settings, !Rules::kHasDoublePath);
        }
        out.push_back({section, h});
    }
}

std::vector<BlockHash> battery(Encoding encoding) {
    std::vector<BlockHash> out;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TANDREL_GOLDEN_DIR))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const golden::Scenario s =
            golden::loadScenario(std::string(TANDREL_GOLDEN_DIR) + "/" + name);
        if (!s.blocks.empty() && s.blocks.front().auRules)
            runScenario<AuRules>(s, encoding, out);
        else
            runScenario<VstRules>(s, encoding, out);
    }
    // Float and double blocks mixed on one VST kernel, as one instance runs them.
    runRandom<VstRules>("random-vst", 0x7a6e6472656c0001ull, encoding, 20000, out);
    runRandom<AuRules>("random-au", 0x7a6e6472656c0002ull, encoding, 10000, out);
    return out;
}

}  // namespace
}  // namespace tandrel

int main(int argc, char** argv) {
    using namespace tandrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_battery OUT.txt\n");
        return 2;
    }
    std::vector<BlockHash> reference;
    for (const Encoding e : supportedEncodings()) {
        std::vector<BlockHash> hashes = battery(e);
        if (reference.empty()) {
            reference = std::move(hashes);
            continue;
        }
        for (std::size_t i = 0; i < hashes.size(); ++i)
            if (hashes[i].hash != reference[i].hash) {
                std::fprintf(stderr, "encodings differ at block %zu (%s)\n", i,
                             hashes[i].section.c_str());
                return 1;
            }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    Fnv1a all;
    std::string section;
    int index = 0;
    for (const BlockHash& b : reference) {
        index = b.section == section ? index + 1 : 0;
        section = b.section;
        std::fprintf(f, "%s %d %016" PRIx64 "\n", b.section.c_str(), index, b.hash);
        all.add(&b.hash, sizeof b.hash);
    }
    std::fprintf(f, "all - %016" PRIx64 "\n", all.h);
    std::printf("%zu blocks, hash of hashes %016" PRIx64 "\n", reference.size(), all.h);
    return std::fclose(f) == 0 ? 0 : 2;
}
