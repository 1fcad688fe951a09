#pragma once
// Who the plug-in says it is, in every format: the effect's name, the
// vendor, the product and the version.

#include <cstdint>

namespace tandrel {

inline constexpr const char* kEffectName = "Tandrel";
inline constexpr const char* kVendorName = "quillworks";
inline constexpr const char* kProductName = "quillworks Tandrel";
// The version as one number (VST 2.4) and as text (VST3): 1.0.0.
inline constexpr std::int32_t kVendorVersion = 1000;
inline constexpr const char* kVersionText = "1.0.0";

}  // namespace tandrel
