#pragma once
// Who the plug-in says it is, in every format: the effect's name, the
// vendor, the product and the version. The three version numbers are the
// build's one version: CMakeLists.txt reads them from here for every file it
// writes (Info.plist, moduleinfo.json), and every format's number derives
// from them.

#include <array>
#include <cstdint>

namespace tandrel {

inline constexpr const char* kEffectName = "Tandrel";
inline constexpr const char* kVendorName = "quillworks";
inline constexpr const char* kProductName = "quillworks Tandrel";
// The LV2 plug-in's URI, which hosts store in their sessions: never change it.
inline constexpr const char* kLv2Uri = "urn:quillworks:tandrel";
// The licence, as the URI that plug-in descriptions name it by.
inline constexpr const char* kLicenceUri = "http://opensource.org/licenses/MIT";

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionPatch = 0;
static_assert(kVersionMinor < 10 && kVersionPatch < 100, "the vendor version has room for them");
static_assert(kVersionMajor < 65536 && kVersionMinor < 256 && kVersionPatch < 256,
              "the Audio Unit version has room for them");

// VST 2.4's vendor version, one number: 1.0.0 is 1000.
inline constexpr std::int32_t kVendorVersion =
    kVersionMajor * 1000 + kVersionMinor * 100 + kVersionPatch;
// The Audio Unit's version, 0xMMMMmmpp: 1.0.0 is 0x00010000.
inline constexpr std::int32_t kAudioUnitVersion =
    kVersionMajor << 16 | kVersionMinor << 8 | kVersionPatch;

namespace identity_detail {
// "MAJOR.MINOR.PATCH", built at compile time so the text cannot drift from the numbers.
struct VersionText {
    std::array<char, 16> chars{};
    std::size_t length = 0;
    constexpr void append(int number) {
        char digits[10] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0) chars[length++] = digits[--count];
    }
    constexpr VersionText(int major, int minor, int patch) {
        append(major);
        chars[length++] = '.';
        append(minor);
        chars[length++] = '.';
        append(patch);
    }
};
inline constexpr VersionText kVersion(kVersionMajor, kVersionMinor, kVersionPatch);
}  // namespace identity_detail

// The version as text (VST3, the renderer): "1.0.0".
inline constexpr const char* kVersionText = identity_detail::kVersion.chars.data();

}  // namespace tandrel
