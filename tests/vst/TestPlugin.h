#pragma once
// The plug-in library of this build, loaded once per test program, and a
// text buffer with canary bytes that shows how far a text answer wrote.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "VstTestHost.h"

namespace tandrel::vsthost {

inline const PluginLibrary& testLibrary() {
    static const PluginLibrary library(TANDREL_VST_PLUGIN);
    return library;
}

class CanaryText {
public:
    static constexpr unsigned char kCanary = 0xA5;
    CanaryText() { bytes.fill(kCanary); }
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != kCanary) return false;
        return true;
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
    // The text, then zeros up to and including position `limit`, then only canaries.
    ::testing::AssertionResult holds(const std::string& expected, std::size_t limit) const {
        if (text() != expected)
            return ::testing::AssertionFailure()
                   << "text '" << text() << "', expected '" << expected << "'";
        for (std::size_t i = expected.size(); i <= limit; ++i)
            if (bytes[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " not zero";
        for (std::size_t i = limit + 1; i < bytes.size(); ++i)
            if (bytes[i] != kCanary)
                return ::testing::AssertionFailure() << "byte " << i << " written past the limit";
        return ::testing::AssertionSuccess();
    }

private:
    std::array<unsigned char, 96> bytes;
};

}  // namespace tandrel::vsthost
