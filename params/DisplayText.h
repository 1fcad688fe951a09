#pragma once
// The display text of a parameter value, the same in every format: what the
// host's generic editor shows beside each control.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tandrel {

// Characters of a display text, without its terminating zero.
inline constexpr int kDisplayTextLength = 8;

// Writes the display text of `value` with at most `limit` characters into
// limit + 1 bytes, zero-padded: an optional "-", the integer digits, "." and
// as many fraction digits, truncated, as fit. A value whose integer part does
// not fit shows "Huge" ("-Huge"); a NaN shows "NaN". A null `text` or a
// negative limit writes nothing.
inline void writeDisplayText(float value, char* text, int limit) {
    if (text == nullptr || limit < 0) return;
    const auto finish = [&](const char* built) {
        std::strncpy(text, built, static_cast<std::size_t>(limit));
        text[limit] = '\0';
    };
    // Room for the sign, the integer digits and the point at the longest text.
    char built[kDisplayTextLength + 8] = {};
    double f = static_cast<double>(value);
    const int room = limit < kDisplayTextLength ? limit : kDisplayTextLength;

    if (std::isnan(f)) {
        finish("NaN");
        return;
    }
    int count = 0;
    if (f < 0.0) {
        built[count++] = '-';
        f = -f;
    }
    // The integer part needs count + 2 characters or more: with the units digit
    // and the point, anything from 10^(room - count - 1) up cannot be shown.
    double firstTooLarge = 1.0;
    for (int i = count + 1; i < room; ++i) firstTooLarge *= 10.0;
    if (f >= firstTooLarge) {
        finish(count > 0 ? "-Huge" : "Huge");
        return;
    }

    // Integer digits, produced right to left.
    const double integerPart = std::floor(f);
    char digits[kDisplayTextLength + 1];
    int digitCount = 0;
    digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(integerPart, 10.0)));
    int length = count + 2;  // the units digit and the point
    for (double rest = integerPart / 10.0; rest >= 1.0 && length < room; rest /= 10.0) {
        digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(rest, 10.0)));
        ++length;
    }
    while (digitCount > 0) built[count++] = digits[--digitCount];
    built[count++] = '.';

    // Fraction digits, produced last to first from the scaled remainder.
    const int fractionCount = room - count;
    if (fractionCount > 0) {
        double scale = 1.0;
        for (int i = 0; i < fractionCount; ++i) scale *= 10.0;
        double m = std::fmod(f, 1.0) * scale;
        for (int i = fractionCount - 1; i >= 0; --i) {
            built[count + i] =
                m <= 0.0 ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
            m /= 10.0;
        }
        count += fractionCount;
    }
    built[count] = '\0';
    finish(built);
}

// Reads a typed text back as a value: the smallest float not below the
// decimal, so that a display text reads back to a value that displays as the
// same text (the display truncates). Leading and trailing spaces are allowed;
// digits past the twelfth decimal place or the fifteenth digit are ignored,
// which keeps the comparison exact and the reading independent of the locale.
// Returns nothing for a text that is not a plain decimal number.
inline std::optional<float> valueFromDisplayText(const char* text) {
    if (text == nullptr) return std::nullopt;
    const char* p = text;
    while (*p == ' ') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t digits = 0;
    int digitCount = 0;
    int keptDigits = 0;
    int fractionCount = 0;
    bool inFraction = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digitCount;
            if (keptDigits < 15 && !(inFraction && fractionCount == 12)) {
                digits = digits * 10 + (*p - '0');
                if (digits != 0) ++keptDigits;
                if (inFraction) ++fractionCount;
            } else if (!inFraction) {
                return std::nullopt;  // an integer part beyond any parameter's range
            }
        } else if (*p == '.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    while (*p == ' ') ++p;
    if (digitCount == 0 || *p != '\0') return std::nullopt;

    // With at most 12 fraction digits and 15 digits in all, both the decimal's
    // digits and a float times 10^fractionCount are exact doubles, so the
    // comparison with the decimal is exact.
    double scale = 1.0;
    for (int i = 0; i < fractionCount; ++i) scale *= 10.0;
    const double target = static_cast<double>(negative ? -digits : digits);
    float value = static_cast<float>(target / scale);
    const auto notBelow = [&](float f) { return static_cast<double>(f) * scale >= target; };
    while (!notBelow(value)) value = std::nextafter(value, INFINITY);
    while (notBelow(std::nextafter(value, -INFINITY))) value = std::nextafter(value, -INFINITY);
    return value;
}

}  // namespace tandrel
