#include "vst/sdk/VstStrings.h"

#include <cmath>
#include <cstring>

namespace vst {

void copyText(char* destination, const char* source, VstInt32 limit) {
    if (destination == nullptr || source == nullptr || limit < 0) return;
    std::strncpy(destination, source, static_cast<std::size_t>(limit));
    destination[limit] = '\0';
}

void float2string(float value, char* text, VstInt32 limit) {
    if (text == nullptr || limit < 0) return;
    // Room for the sign, the integer digits and the point at the largest limit
    // in use, the parameter-string limit of 8.
    char built[kVstMaxParamStrLen + 8] = {};
    double f = static_cast<double>(value);
    const VstInt32 room = limit < kVstMaxParamStrLen ? limit : kVstMaxParamStrLen;

    if (std::isnan(f)) {
        copyText(text, "NaN", limit);
        return;
    }
    VstInt32 count = 0;
    if (f < 0.0) {
        built[count++] = '-';
        f = -f;
    }
    // The integer part needs count + 2 characters or more: with the units digit
    // and the point, anything from 10^(room - count - 1) up cannot be shown.
    double firstTooLarge = 1.0;
    for (VstInt32 i = count + 1; i < room; ++i) firstTooLarge *= 10.0;
    if (f >= firstTooLarge) {
        copyText(text, count > 0 ? "-Huge" : "Huge", limit);
        return;
    }

    // Integer digits, produced right to left.
    const double integerPart = std::floor(f);
    char digits[kVstMaxParamStrLen + 1];
    VstInt32 digitCount = 0;
    digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(integerPart, 10.0)));
    VstInt32 length = count + 2;  // the units digit and the point
    for (double rest = integerPart / 10.0; rest >= 1.0 && length < room; rest /= 10.0) {
        digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(rest, 10.0)));
        ++length;
    }
    while (digitCount > 0) built[count++] = digits[--digitCount];
    built[count++] = '.';

    // Fraction digits, produced last to first from the scaled remainder.
    const VstInt32 fractionCount = room - count;
    if (fractionCount > 0) {
        double scale = 1.0;
        for (VstInt32 i = 0; i < fractionCount; ++i) scale *= 10.0;
        double m = std::fmod(f, 1.0) * scale;
        for (VstInt32 i = fractionCount - 1; i >= 0; --i) {
            built[count + i] =
                m <= 0.0 ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
            m /= 10.0;
        }
        count += fractionCount;
    }
    built[count] = '\0';
    copyText(text, built, limit);
}

}  // namespace vst
