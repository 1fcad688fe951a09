#pragma once
// Who the plug-in says it is, in every format: the effect's name, the
// vendor, the product and the version.

#include <cstdint>

namespace tandrel {

inline constexpr const char* kEffectName = "Tandrel";
inline constexpr const char* kVendorName = "quillworks";
inline constexpr const char* kProductName = "quillworks Tandrel";
// The LV2 plug-in's URI, which hosts store in their sessions: never change it.
inline constexpr const char* kLv2Uri = "urn:quillworks:tandrel";
// The licence, as the URI that plug-in descriptions name it by.
inline constexpr const char* kLicenceUri = "http://opensource.org/licenses/MIT";
// The version as one number (VST 2.4) and as text (VST3): 1.0.0.
inline constexpr std::int32_t kVendorVersion = 1000;
inline constexpr const char* kVersionText = "1.0.0";

}  // namespace tandrel
