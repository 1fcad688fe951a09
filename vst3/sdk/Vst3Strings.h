#pragma once
// Text into the fixed fields of the VST3 records: 8-bit fields and UTF-16
// ones (String128 and the factory's wide fields). The source is plain ASCII
// here; every copy is cut to fit and always ends in a zero. A null
// destination means "write nothing".

#include <cstddef>
#include <string>

#include "vst3/sdk/Vst3Base.h"

namespace vst3 {

void copyText(char8* destination, const char* source, std::size_t capacity);
void copyText(char16* destination, const char* source, std::size_t capacity);

template <std::size_t N>
void copyText(char8 (&destination)[N], const char* source) {
    copyText(destination, source, N);
}
template <std::size_t N>
void copyText(char16 (&destination)[N], const char* source) {
    copyText(destination, source, N);
}

// The 8-bit form of a zero-terminated UTF-16 text of at most `capacity`
// units; units above 0x7F become '?'.
std::string narrowText(const char16* source, std::size_t capacity);

// A zero-terminated UTF-16 text that is printable ASCII and ends within
// `capacity` units (its zero included), copied with its zero into the
// `capacity` bytes at `destination`. Any other text gives false.
bool readAsciiText(const char16* source, char* destination, std::size_t capacity);

}  // namespace vst3
