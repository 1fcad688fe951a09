// vst3-render: renders a raw interleaved float32 stereo file through a VST3
// bundle, calling it the way a host does, through our VST3 test host.
//
//   vst3-render BUNDLE IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//               [--param INDEX=VALUE]... [--double] [--seed N]
//
// The options are vst-render's: --rate defaults to 44100, --block to 512
// (the last block may be shorter); --param sets a parameter's normalised
// value through the controller before processing starts; --double processes
// 64-bit blocks (output rounded to float32); --seed calls srand(N) before the
// plug-in is created, which fixes its noise seeds.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Vst3TestHost.h"
#include "VstTestHost.h"

namespace {

using namespace tandrel::vst3host;
using tandrel::vsthost::nativePath;

struct Options {
    std::string bundle, input, output;
    double rate = 44100.0;
    int32 block = 512;
    std::vector<std::pair<int32, double>> parameters;
    bool doublePrecision = false;
    bool seeded = false;
    unsigned seed = 0;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "vst3-render: " << problem << "\n"
              << "usage: vst3-render BUNDLE IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]\n"
              << "                   [--param INDEX=VALUE]... [--double] [--seed N]\n";
    std::exit(2);
}

template <class T>
T number(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        T value;
        if constexpr (std::is_floating_point_v<T>)
            value = static_cast<T>(std::stod(text, &used));
        else
            value = static_cast<T>(std::stol(text, &used));
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    usage(std::string("bad ") + what + " '" + text + "'");
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--rate") {
            o.rate = number<double>(value(), "rate");
        } else if (arg == "--block") {
            o.block = number<int32>(value(), "block size");
            if (o.block < 1) usage("block size must be at least 1");
        } else if (arg == "--param") {
            const std::string p = value();
            const std::size_t eq = p.find('=');
            if (eq == std::string::npos) usage("--param needs INDEX=VALUE");
            o.parameters.emplace_back(number<int32>(p.substr(0, eq), "parameter index"),
                                      number<float>(p.substr(eq + 1), "parameter value"));
        } else if (arg == "--double") {
            o.doublePrecision = true;
        } else if (arg == "--seed") {
            o.seeded = true;
            o.seed = number<unsigned>(value(), "seed");
        } else if (arg.rfind("--", 0) == 0) {
            usage("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) usage("expected BUNDLE IN.f32 OUT.f32");
    o.bundle = positional[0];
    o.input = positional[1];
    o.output = positional[2];
    return o;
}

std::vector<float> readSamples(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() % (2 * sizeof(float)) != 0)
        throw std::runtime_error(path + " is not whole stereo float32 frames");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

void writeSamples(const std::string& path, const std::vector<float>& samples) {
    std::ofstream out(nativePath(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    if (!out) throw std::runtime_error("cannot write " + path);
}

template <class Sample>
void renderBlocks(Vst3Instance& plugin, const std::vector<float>& interleaved,
                  std::vector<float>& result, int32 block) {
    const std::size_t frames = interleaved.size() / 2;
    std::vector<Sample> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()),
        outR(inL.size());
    for (std::size_t start = 0; start < frames; start += inL.size()) {
        const std::size_t n = std::min(inL.size(), frames - start);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<Sample>(interleaved[2 * (start + i)]);
            inR[i] = static_cast<Sample>(interleaved[2 * (start + i) + 1]);
        }
        if (plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), static_cast<int32>(n),
                           nullptr) != kResultOk)
            throw std::runtime_error("process refused a block");
        for (std::size_t i = 0; i < n; ++i) {
            result[2 * (start + i)] = static_cast<float>(outL[i]);
            result[2 * (start + i) + 1] = static_cast<float>(outR[i]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    try {
        const std::vector<float> input = readSamples(o.input);
        std::vector<float> output(input.size());
        const Vst3Module module(o.bundle);
        if (o.seeded) std::srand(o.seed);
        Vst3Instance plugin(module);
        for (const auto& [index, value] : o.parameters)
            if (plugin.controller().setParamNormalized(static_cast<ParamID>(index), value) !=
                kResultOk)
                throw std::runtime_error("parameter index " + std::to_string(index) +
                                         " out of range");
        plugin.start(o.rate, o.doublePrecision ? kSample64 : kSample32, o.block);
        if (o.doublePrecision)
            renderBlocks<double>(plugin, input, output, o.block);
        else
            renderBlocks<float>(plugin, input, output, o.block);
        plugin.stop();
        writeSamples(o.output, output);
    } catch (const std::exception& e) {
        std::cerr << "vst3-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
