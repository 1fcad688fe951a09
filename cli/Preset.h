#pragma once
// Presets: the bare 40-byte state chunk, or the VST chunk-program file (.fxp)
// that hosts exchange, which wraps the same chunk with a header naming the
// plug-in ('tdrl') and the program.

#include <cstdint>
#include <string>
#include <string_view>

#include "params/ParameterTable.h"

namespace tandrel::cli {

inline constexpr std::uint32_t kPluginId = 0x7464726c;  // 'tdrl'
inline constexpr std::int32_t kPluginVersion = 1000;
inline constexpr std::size_t kProgramNameLength = 24;
inline constexpr const char* kDefaultProgramName = "Default";

struct Preset {
    ParameterValues values = defaultParameterValues();
    std::string programName = kDefaultProgramName;
};

// Values come back clamped into 0..1, as a chunk restore does.
// Throws a CliError naming `source` when the bytes are neither form.
Preset decodePreset(std::string_view bytes, const std::string& source);

std::string encodeFxp(const Preset& preset);
std::string encodeBareChunk(const ParameterValues& values);

Preset loadPreset(const std::string& path);
// .fxp (any case) writes the program file, any other name the bare chunk.
void savePreset(const std::string& path, const Preset& preset);

}  // namespace tandrel::cli
