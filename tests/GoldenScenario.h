/*
 * Loads one scenario directory into memory: the manifest gives the seeds and the blocks in order,
 * raw files give input and expected samples, and a text file gives the final state. Rates and
 * parameter values come from hexadecimal bit patterns, so no decimal rounding can disturb a
 * bit-exact comparison. A missing manifest throws, while a missing sample or state file just
 * leaves its container empty.
 */
#pragma once
// Reader of the golden kernel scenarios in tests/golden: manifest, raw sample
// files and expected final state.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "params/ParameterTable.h"

namespace tandrel::golden {

struct Block {
    bool isDouble = false;
    bool auRules = false;
    // auRules decides which rate is filled, whatever isDouble says: the 64-bit pattern when it is
    // true, the 32-bit one otherwise. The other stays zero.
    std::uint32_t rateBits32 = 0;
    std::uint64_t rateBits64 = 0;
    std::int32_t frames = 0;
    ParameterValues values{};

    float vstRate() const {
        float r;
        std::memcpy(&r, &rateBits32, 4);
        return r;
    }
    double auRate() const {
        double r;
        std::memcpy(&r, &rateBits64, 8);
        return r;
    }
};

struct Scenario {
    std::string name;
    std::uint32_t seedL = 0, seedR = 0;
    std::vector<Block> blocks;
    std::vector<float> inL32, inR32, expL32, expR32;
    std::vector<double> inL64, inR64, expL64, expR64;
    std::map<std::string, std::string> finalState;  // field -> first value token
};

// Reads samples in native byte order until a whole T no longer fits, so a partial tail is dropped:
// 10 bytes read as float give two values.
template <class T>
std::vector<T> readRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<T> v;
    if (!f) return v;
    T x;
    while (f.read(reinterpret_cast<char*>(&x), sizeof x)) v.push_back(x);
    return v;
}

inline Scenario loadScenario(const std::string& dir) {
    Scenario s;
    std::ifstream manifest(dir + "/manifest.txt");
    if (!manifest) throw std::runtime_error("no manifest in " + dir);
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "scenario") {
            in >> s.name;
        } else if (key == "seeds") {
            in >> s.seedL >> s.seedR;
        } else if (key == "block") {
            Block b;
            int index;
            // The index and the decimal rate are read only to step past them; rateBits supplies
            // the rate.
            std::string prec, rules, rate, rateBits;
            in >> index >> prec >> rules >> rate >> rateBits >> b.frames;
            b.isDouble = prec == "double";
            b.auRules = rules == "au";
            if (b.auRules)
                b.rateBits64 = std::stoull(rateBits, nullptr, 16);
            else
                b.rateBits32 = static_cast<std::uint32_t>(std::stoul(rateBits, nullptr, 16));
            // One decimal and bit-pattern pair per parameter, in table order. A line with too few
            // pairs throws, because stoul rejects the empty string.
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                std::string value, bits;
                in >> value >> bits;
                // Only the bits count: 3f000000 becomes exactly 0.5f.
                const auto u = static_cast<std::uint32_t>(std::stoul(bits, nullptr, 16));
                std::memcpy(&b.values[i], &u, 4);
            }
            s.blocks.push_back(b);
        }
    }
    s.inL32 = readRaw<float>(dir + "/input.L.f32");
    s.inR32 = readRaw<float>(dir + "/input.R.f32");
    s.expL32 = readRaw<float>(dir + "/expected.L.f32");
    s.expR32 = readRaw<float>(dir + "/expected.R.f32");
    s.inL64 = readRaw<double>(dir + "/input.L.f64");
    s.inR64 = readRaw<double>(dir + "/input.R.f64");
    s.expL64 = readRaw<double>(dir + "/expected.L.f64");
    s.expR64 = readRaw<double>(dir + "/expected.R.f64");

    std::ifstream state(dir + "/final-state.txt");
    while (std::getline(state, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string key, value;
        in >> key >> value;
        // A repeated key keeps its last value, and a key alone on its line maps to an empty
        // string.
        s.finalState[key] = value;
    }
    return s;
}

}  // namespace tandrel::golden
