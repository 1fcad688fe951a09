#pragma once
// The LV2 plug-in's ports, in index order: the stereo audio input pair, the
// output pair, then one control input port per parameter in table order.
// The shell connects by these indices and the description generator writes
// them, so the two cannot drift.

#include <array>
#include <cstddef>
#include <cstdint>

#include "params/ParameterTable.h"

namespace tandrel::lv2 {

enum AudioPort : std::uint32_t { kInputLeft, kInputRight, kOutputLeft, kOutputRight };
inline constexpr std::uint32_t kAudioPortCount = 4;
inline constexpr std::uint32_t kFirstControlPort = kAudioPortCount;
inline constexpr std::uint32_t kPortCount = kAudioPortCount + kParameterCount;

struct AudioPortInfo {
    const char* symbol;
    const char* name;
    bool isInput;
};

inline constexpr std::array<AudioPortInfo, kAudioPortCount> kAudioPorts{{
    {"in_l", "Left in", true},
    {"in_r", "Right in", true},
    {"out_l", "Left out", false},
    {"out_r", "Right out", false},
}};

// A control port's symbol: the parameter's name in lower case. Hosts store
// symbols in sessions, so they stay as long as the names do.
inline constexpr std::size_t kSymbolCapacity = 8;
using Symbol = std::array<char, kSymbolCapacity>;

constexpr Symbol controlPortSymbol(std::size_t parameter) {
    Symbol symbol{};
    const char* name = kParameters[parameter].name;
    for (std::size_t i = 0; name[i] != '\0' && i + 1 < kSymbolCapacity; ++i)
        symbol[i] =
            name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    return symbol;
}

// A C identifier, as LV2 requires of a symbol.
constexpr bool isIdentifier(const char* s) {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!letter(s[0])) return false;
    for (std::size_t i = 1; s[i] != '\0'; ++i)
        if (!letter(s[i]) && !(s[i] >= '0' && s[i] <= '9')) return false;
    return true;
}

constexpr bool sameText(const char* a, const char* b) {
    std::size_t i = 0;
    while (a[i] != '\0' && a[i] == b[i]) ++i;
    return a[i] == b[i];
}

// Each control symbol whole (no name cut short), every symbol an identifier,
// and no two alike.
constexpr bool symbolsAreDistinctIdentifiers() {
    for (const AudioPortInfo& audio : kAudioPorts)
        if (!isIdentifier(audio.symbol)) return false;
    std::array<Symbol, kParameterCount> controls{};
    for (std::size_t i = 0; i < kParameterCount; ++i) controls[i] = controlPortSymbol(i);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        std::size_t length = 0;
        while (controls[i][length] != '\0') ++length;
        if (kParameters[i].name[length] != '\0' || !isIdentifier(controls[i].data())) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (sameText(controls[i].data(), controls[j].data())) return false;
        for (const AudioPortInfo& audio : kAudioPorts)
            if (sameText(controls[i].data(), audio.symbol)) return false;
    }
    return true;
}
static_assert(symbolsAreDistinctIdentifiers());

}  // namespace tandrel::lv2
