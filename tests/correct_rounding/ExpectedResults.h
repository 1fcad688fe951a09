#pragma once
// The file of expected results (expected_results.bin), written on Linux by
// generate_expected_results from MPFR and read by the checks of every build.
//
// Little-endian throughout. "TCR1", then for each function and case set a
// section: function (u8), set (u8), count (u32), then count records. A
// generated set's records are its results (u64 bits each): cases()
// regenerates its inputs from the count alone, bit for bit on every
// platform. The slowPath set's records are x, y and the result.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "CorrectRoundingCases.h"

namespace tandrel::crtest {

struct ExpectedSection {
    Function function;
    CaseSet set;
    std::vector<Case> inputs;  // the slowPath set's; the others regenerate theirs
    std::vector<std::uint64_t> results;
};

inline void writeU64(std::FILE* f, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
}

inline bool readU64(std::FILE* f, std::uint64_t& v, int bytes) {
    v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        v |= static_cast<std::uint64_t>(c) << (8 * i);
    }
    return true;
}

inline bool writeExpected(const char* path, const std::vector<ExpectedSection>& sections) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fwrite("TCR1", 1, 4, f);
    for (const ExpectedSection& s : sections) {
        writeU64(f, static_cast<std::uint64_t>(s.function), 1);
        writeU64(f, static_cast<std::uint64_t>(s.set), 1);
        writeU64(f, s.results.size(), 4);
        for (std::size_t i = 0; i < s.results.size(); ++i) {
            if (s.set == CaseSet::slowPath) {
                writeU64(f, exact::bitsOf(s.inputs[i].x), 8);
                writeU64(f, exact::bitsOf(s.inputs[i].y), 8);
            }
            writeU64(f, s.results[i], 8);
        }
    }
    return std::fclose(f) == 0;
}

// Empty when the file is missing or malformed.
inline std::vector<ExpectedSection> readExpected(const char* path) {
    std::vector<ExpectedSection> sections;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return sections;
    char magic[4];
    if (std::fread(magic, 1, 4, f) != 4 || magic[0] != 'T' || magic[1] != 'C' || magic[2] != 'R' ||
        magic[3] != '1') {
        std::fclose(f);
        return sections;
    }
    std::uint64_t function, set, count;
    while (readU64(f, function, 1)) {
        if (!readU64(f, set, 1) || !readU64(f, count, 4)) break;
        ExpectedSection s{static_cast<Function>(function), static_cast<CaseSet>(set), {}, {}};
        s.results.resize(count);
        bool complete = true;
        for (std::uint64_t& r : s.results) {
            if (s.set == CaseSet::slowPath) {
                std::uint64_t x = 0, y = 0;
                complete = complete && readU64(f, x, 8) && readU64(f, y, 8);
                s.inputs.push_back({exact::fromBits(x), exact::fromBits(y)});
            }
            complete = complete && readU64(f, r, 8);
        }
        if (!complete) {
            sections.clear();
            break;
        }
        sections.push_back(std::move(s));
    }
    std::fclose(f);
    return sections;
}

}  // namespace tandrel::crtest
