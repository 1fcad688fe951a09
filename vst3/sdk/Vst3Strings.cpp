/*
 * Copies text into fixed-size fields, narrows UTF-16 text and parses decimals without
 * locale-dependent library calls. Both copyText overloads share one template. readDecimal gathers
 * the digits into an integer and a power of ten, so that a single multiplication or division does
 * the rounding.
 */
#include "vst3/sdk/Vst3Strings.h"

#include <cstdint>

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

// On refusal, value is left untouched.
bool readDecimal(const std::string& text, double& value) {
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
    constexpr int kLargestExactPower = 22;
    std::uint64_t significand = 0;
    int scale = 0;         // the power of ten the significand is multiplied by
    int pendingZeros = 0;  // zeros read but not yet multiplied in
    bool anyDigit = false;
    std::size_t i = 0;
    const auto readDigits = [&](bool fraction) {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            anyDigit = true;
            if (fraction) --scale;
            if (text[i] == '0') {
                // Held back so that trailing zeros do not use up the 2^53 limit. In "10.5" the
                // zero is multiplied in when the 5 arrives, giving 105 with scale -1.
                ++pendingZeros;
                continue;
            }
            for (; pendingZeros > 0; --pendingZeros) {
                if (significand > kExactLimit) return false;
                significand *= 10;
            }
            significand = significand * 10 + static_cast<unsigned>(text[i] - '0');
            if (significand > kExactLimit) return false;
        }
        return true;
    };
    if (!readDigits(false)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!readDigits(true)) return false;
    }
    if (!anyDigit) return false;
    // Zeros after the last non-zero digit raise the power instead.
    scale += pendingZeros;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const std::size_t first = i;
        int exponent = 0;
        // The cap keeps exponent at 99999 or less, while the loop still consumes the remaining
        // digits.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
        if (i == first) return false;
        scale += negative ? -exponent : exponent;
    }
    if (i != text.size()) return false;
    // Settled before the range check, so "0e99" reads as zero.
    if (significand == 0) {
        value = 0.0;
        return true;
    }
    if (scale < -kLargestExactPower || scale > kLargestExactPower) return false;
    double power = 1.0;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) power *= 10.0;
    const double exact = static_cast<double>(significand);
    // Dividing by an exact power rounds once; multiplying by an inexact 0.01 could round twice.
    value = scale < 0 ? exact / power : exact * power;
    return true;
}

}  // namespace vst3
