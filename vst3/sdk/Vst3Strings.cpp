#include "vst3/sdk/Vst3Strings.h"

namespace vst3 {

namespace {
// One unit is kept back for the zero: with capacity 4, "Gain" becomes "Gai" and a terminator. A
// null source gives an empty text, and units past the terminator keep their old contents. The cast
// through unsigned char stops a byte above 0x7F from sign-extending into a 16-bit unit.
template <class Unit>
void copyUnits(Unit* destination, const char* source, std::size_t capacity) {
    if (destination == nullptr || capacity == 0) return;
    std::size_t i = 0;
    if (source != nullptr)
        for (; i + 1 < capacity && source[i] != '\0'; ++i)
            destination[i] = static_cast<Unit>(static_cast<unsigned char>(source[i]));
    destination[i] = 0;
}
}  // namespace

void copyText(char8* destination, const char* source, std::size_t capacity) {
    copyUnits(destination, source, capacity);
}

void copyText(char16* destination, const char* source, std::size_t capacity) {
    copyUnits(destination, source, capacity);
}

std::string narrowText(const char16* source, std::size_t capacity) {
    std::string text;
    if (source == nullptr) return text;
    for (std::size_t i = 0; i < capacity && source[i] != 0; ++i)
        text += source[i] < 0x80 ? static_cast<char>(source[i]) : '?';
    return text;
}

bool readAsciiText(const char16* source, char* destination, std::size_t capacity) {
    if (source == nullptr || destination == nullptr) return false;
    for (std::size_t i = 0; i < capacity; ++i) {
        if (source[i] == 0) {
            destination[i] = '\0';
            return true;
        }
        if (source[i] < 0x20 || source[i] > 0x7E) return false;
        destination[i] = static_cast<char>(source[i]);
    }
    return false;
}

}  // namespace vst3
