#pragma once
// What the factory says of its one class, beside the plug-in's identity in
// params/PluginIdentity.h. The build writes the same facts into the bundle's
// moduleinfo.json, read from this file's text.

#include <array>
#include <cstdint>

#include "vst3/sdk/Vst3Base.h"

namespace tandrel {

// The text form of the class ID is the four words in order, 32 hex digits.
inline constexpr std::array<std::uint32_t, 4> kVst3ClassIdWords = {0x388C96D6, 0x31294DA3,
                                                                   0x959280CE, 0x41D13812};
inline constexpr vst3::InterfaceId kVst3ClassId = vst3::makeId(
    kVst3ClassIdWords[0], kVst3ClassIdWords[1], kVst3ClassIdWords[2], kVst3ClassIdWords[3]);

inline constexpr const char* kVst3Category = "Audio Module Class";
inline constexpr const char* kVst3SubCategories = "Fx|Dynamics|EQ";
// The interface generation this layer follows.
inline constexpr const char* kVst3InterfaceVersion = "VST 3.7.14";

}  // namespace tandrel
