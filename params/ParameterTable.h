#pragma once
// The ten automatable parameters: the one table that the kernel, both shells
// and the renderer read. Every value is a normalised 32-bit float, nominally 0..1.

#include <array>
#include <cstddef>

namespace tandrel {

enum class AuUnitKind { Generic, Custom };

struct ParameterInfo {
    const char* name;        // at most 6 characters
    const char* vstLabel;    // at most 4 characters; empty for most parameters
    AuUnitKind auUnit;       // custom unit where the parameter opens a group
    const char* auUnitName;  // unit word of a custom unit, else empty
    float defaultValue;
};

inline constexpr std::size_t kParameterCount = 10;

inline constexpr std::array<ParameterInfo, kParameterCount> kParameters{{
    {"High", "eq", AuUnitKind::Custom, "eq", 0.5f},
    {"HMid", "", AuUnitKind::Generic, "", 0.5f},
    {"LMid", "", AuUnitKind::Generic, "", 0.5f},
    {"Bass", "", AuUnitKind::Generic, "", 0.5f},
    {"HighF", "freq", AuUnitKind::Custom, "freq", 0.5f},
    {"HMidF", "", AuUnitKind::Generic, "", 0.5f},
    {"LMidF", "", AuUnitKind::Generic, "", 0.5f},
    {"BassF", "", AuUnitKind::Generic, "", 0.5f},
    {"Thresh", "dyn", AuUnitKind::Custom, "dyn", 1.0f},
    {"Fader", "", AuUnitKind::Generic, "", 0.5f},
}};

// Indices in table order, for code that reads one parameter by meaning.
enum ParameterIndex : std::size_t {
    kHigh,
    kHMid,
    kLMid,
    kBass,
    kHighF,
    kHMidF,
    kLMidF,
    kBassF,
    kThresh,
    kFader
};

using ParameterValues = std::array<float, kParameterCount>;

constexpr ParameterValues defaultParameterValues() {
    ParameterValues values{};
    for (std::size_t i = 0; i < kParameterCount; ++i) values[i] = kParameters[i].defaultValue;
    return values;
}

}  // namespace tandrel
