#pragma once
// The VST3 bundle of this build, loaded once per test program, beside the
// VST 2.4 plug-in of the same build for the comparisons.

#include <gtest/gtest.h>

#include <string>

#include "TestPlugin.h"
#include "Vst3TestHost.h"

namespace tandrel::vst3host {

inline const Vst3Module& testModule() {
    static const Vst3Module module(TANDREL_VST3_BUNDLE);
    return module;
}

// An ID from its text form, 32 hex digits W1W2W3W4, laid out as this
// platform stores it: as a GUID on Windows, every word most significant
// byte first elsewhere.
inline InterfaceId idFromText(const std::string& text, bool windowsLayout) {
    std::uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    InterfaceId id{};
    for (int i = 0; i < 16; ++i) id[i] = static_cast<char>(b[windowsLayout ? order[i] : i]);
    return id;
}

#if defined(_WIN32)
inline constexpr bool kWindowsLayout = true;
#else
inline constexpr bool kWindowsLayout = false;
#endif

}  // namespace tandrel::vst3host
