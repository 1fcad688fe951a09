/*
 * Turns a render tool's arguments into options, loads the input samples, and feeds them block by
 * block to a callable that does the processing. A caller parses first, reads the input, sizes a
 * result vector to match, renders into it and then writes it out. Bad arguments end the program
 * with a usage message, while file trouble is thrown as std::runtime_error. Samples stay
 * interleaved float32 in memory and on disk; the block walk splits them into left and right
 * channels of the sample type in use.
 */
#pragma once
// What vst-render and vst3-render share: their command line
//
//   TOOL PLUGIN IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//        [--param INDEX=VALUE]... [--double] [--seed N]
//
// the raw interleaved float32 stereo files, and the walk through the input in
// blocks. The rate and the parameter values are read in the type that each
// plug-in interface takes (Value).

#include <algorithm>
#include <cstdint>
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

namespace tandrel::vsthost {

template <class Value>
struct RenderOptions {
    std::string plugin, input, output;
    Value rate = 44100;
    std::int32_t block = 512;
    std::vector<std::pair<std::int32_t, Value>> parameters;
    bool doublePrecision = false;
    bool seeded = false;
    unsigned seed = 0;
};

class RenderCommandLine {
public:
    // tool: the program's name; pluginWord: what its first argument names.
    RenderCommandLine(const char* tool, const char* pluginWord)
        : tool(tool), pluginWord(pluginWord) {}

    // Exits with status 2 and never returns, which is why number() can end in a call to it without
    // returning a value.
    [[noreturn]] void usage(const std::string& problem) const {
        const std::string lead = std::string("usage: ") + tool + " ";
        std::cerr << tool << ": " << problem << "\n"
                  << lead << pluginWord << " IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]\n"
                  << std::string(lead.size(), ' ')
                  << "[--param INDEX=VALUE]... [--double] [--seed N]\n";
        std::exit(2);
    }

    // A whole argument as a number, or the usage message.
    template <class T>
    T number(const std::string& text, const char* what) const {
        // The sto functions throw on text without a number or out of range, and the catch drops
        // through to usage(). They stop silently at the first character that does not fit, so used
        // must equal the length: "48000x" gives 5 of 6 and is refused.
        try {
            std::size_t used = 0;
            T value;
            if constexpr (std::is_same_v<T, float>)
                value = std::stof(text, &used);
            else if constexpr (std::is_floating_point_v<T>)
                value = static_cast<T>(std::stod(text, &used));
            else
                value = static_cast<T>(std::stol(text, &used));
            if (used == text.size()) return value;
        } catch (const std::exception&) {
        }
        usage(std::string("bad ") + what + " '" + text + "'");
    }

    template <class Value>
    RenderOptions<Value> parse(int argc, char** argv) const {
        RenderOptions<Value> o;
        std::vector<std::string> positional;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Advances the loop's own i, so the argument taken here is not read again as an
            // option. Whatever comes next is taken, so negative numbers work as values.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc) usage("missing value after " + arg);
                return argv[++i];
            };
            if (arg == "--rate") {
                o.rate = number<Value>(value(), "rate");
            } else if (arg == "--block") {
                o.block = number<std::int32_t>(value(), "block size");
                if (o.block < 1) usage("block size must be at least 1");
            } else if (arg == "--param") {
                const std::string p = value();
                // "3=0.25" splits at position 1 into index 3 and value 0.25; an empty side is
                // refused by number(). Repeated indices all stay in the list, in command-line
                // order.
                const std::size_t eq = p.find('=');
                if (eq == std::string::npos) usage("--param needs INDEX=VALUE");
                o.parameters.emplace_back(number<std::int32_t>(p.substr(0, eq), "parameter index"),
                                          number<Value>(p.substr(eq + 1), "parameter value"));
            } else if (arg == "--double") {
                o.doublePrecision = true;
            } else if (arg == "--seed") {
                // Tells an explicit --seed 0 from no seed at all, since seed is 0 in both cases.
                o.seeded = true;
                o.seed = number<unsigned>(value(), "seed");
            } else if (arg.rfind("--", 0) == 0) {
                usage("unknown option " + arg);
            } else {
                positional.push_back(arg);
            }
        }
        if (positional.size() != 3)
            usage(std::string("expected ") + pluginWord + " IN.f32 OUT.f32");
        o.plugin = positional[0];
        o.input = positional[1];
        o.output = positional[2];
        return o;
    }

private:
    // Held as pointers, not copied, so both strings must outlive this object; string literals do.
    const char* tool;
    const char* pluginWord;
};

inline std::vector<float> readStereoFloats(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // One frame is 8 bytes: 24 bytes give 3 frames, 20 bytes are refused.
    if (bytes.size() % (2 * sizeof(float)) != 0)
        throw std::runtime_error(path + " is not whole stereo float32 frames");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

inline void writeStereoFloats(const std::string& path, const std::vector<float>& samples) {
    std::ofstream out(nativePath(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    // Also catches a failed open, because writing to a failed stream leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The interleaved input in blocks of Sample, each through
// process(inL, inR, outL, outR, frames); the output rounded to float32.
template <class Sample, class Process>
void renderInBlocks(const std::vector<float>& interleaved, std::vector<float>& result,
                    std::int32_t block, Process process) {
    // result must already hold two samples per frame, and block must be at least 1: with 0 the
    // start position would never advance. parse() enforces that minimum.
    const std::size_t frames = interleaved.size() / 2;
    std::vector<Sample> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()),
        outR(inL.size());
    for (std::size_t start = 0; start < frames; start += inL.size()) {
        // The last block may be short: 1200 frames in blocks of 512 run as 512, 512 and 176. The
        // buffers keep their full size, so past n they still hold older samples.
        const std::size_t n = std::min(inL.size(), frames - start);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = static_cast<Sample>(interleaved[2 * (start + i)]);
            inR[i] = static_cast<Sample>(interleaved[2 * (start + i) + 1]);
        }
        process(inL.data(), inR.data(), outL.data(), outR.data(), static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            result[2 * (start + i)] = static_cast<float>(outL[i]);
            result[2 * (start + i) + 1] = static_cast<float>(outR[i]);
        }
    }
}

}  // namespace tandrel::vsthost
