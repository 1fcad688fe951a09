// vst-render: renders a raw interleaved float32 stereo file through a VST 2.4
// plug-in library, calling it the way a host does, through our test host.
//
//   vst-render PLUGIN IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//              [--param INDEX=VALUE]... [--double] [--seed N]
//
// --rate defaults to 44100, --block to 512; the last block may be shorter.
// --double processes through processDoubleReplacing (output rounded to
// float32). --seed calls srand(N) before the plug-in is created, which fixes
// its noise seeds; without it the C library's own start state decides them.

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

#include "VstTestHost.h"

namespace {

using namespace tandrel::vsthost;

struct Options {
    std::string plugin, input, output;
    float rate = 44100.0f;
    VstInt32 block = 512;
    std::vector<std::pair<VstInt32, float>> parameters;
    bool doublePrecision = false;
    bool seeded = false;
    unsigned seed = 0;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "vst-render: " << problem << "\n"
              << "usage: vst-render PLUGIN IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]\n"
              << "                  [--param INDEX=VALUE]... [--double] [--seed N]\n";
    std::exit(2);
}

// A whole argument as a number, or the usage message.
template <class T>
T number(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        T value;
        if constexpr (std::is_same_v<T, float>)
            value = std::stof(text, &used);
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
            o.rate = number<float>(value(), "rate");
        } else if (arg == "--block") {
            o.block = number<VstInt32>(value(), "block size");
            if (o.block < 1) usage("block size must be at least 1");
        } else if (arg == "--param") {
            const std::string p = value();
            const std::size_t eq = p.find('=');
            if (eq == std::string::npos) usage("--param needs INDEX=VALUE");
            o.parameters.emplace_back(number<VstInt32>(p.substr(0, eq), "parameter index"),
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
    if (positional.size() != 3) usage("expected PLUGIN IN.f32 OUT.f32");
    o.plugin = positional[0];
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
void renderBlocks(PluginInstance& plugin, const std::vector<float>& interleaved,
                  std::vector<float>& result, VstInt32 block) {
    const std::size_t frames = interleaved.size() / 2;
    std::vector<Sample> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()),
        outR(inL.size());
    for (std::size_t start = 0; start < frames; start += inL.size()) {
        const std::size_t n = std::min(inL.size(), frames - start);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<Sample>(interleaved[2 * (start + i)]);
            inR[i] = static_cast<Sample>(interleaved[2 * (start + i) + 1]);
        }
        if constexpr (std::is_same_v<Sample, double>)
            plugin.processDoubleReplacing(inL.data(), inR.data(), outL.data(), outR.data(),
                                          static_cast<VstInt32>(n));
        else
            plugin.processReplacing(inL.data(), inR.data(), outL.data(), outR.data(),
                                    static_cast<VstInt32>(n));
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
        const PluginLibrary library(o.plugin);
        if (o.seeded) std::srand(o.seed);
        PluginInstance plugin(library);
        if (o.doublePrecision && (plugin.effect().flags & vst::effFlagsCanDoubleReplacing) == 0)
            throw std::runtime_error("plug-in has no double-precision processing");
        plugin.dispatch(vst::effOpen);
        plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, o.rate);
        plugin.dispatch(vst::effSetBlockSize, 0, o.block);
        for (const auto& [index, value] : o.parameters) {
            if (index < 0 || index >= plugin.effect().numParams)
                throw std::runtime_error("parameter index " + std::to_string(index) +
                                         " out of range");
            plugin.effect().setParameter(&plugin.effect(), index, value);
        }
        plugin.dispatch(vst::effMainsChanged, 0, 1);
        if (o.doublePrecision)
            renderBlocks<double>(plugin, input, output, o.block);
        else
            renderBlocks<float>(plugin, input, output, o.block);
        plugin.dispatch(vst::effMainsChanged, 0, 0);
        writeSamples(o.output, output);
    } catch (const std::exception& e) {
        std::cerr << "vst-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
