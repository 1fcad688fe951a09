/*
 * Writes bounded text into host buffers, leaving number formatting to writeDisplayText.
 */
#include "vst/sdk/VstStrings.h"

#include <cstring>

#include "params/DisplayText.h"

namespace vst {

void copyText(char* destination, const char* source, VstInt32 limit) {
    if (destination == nullptr || source == nullptr || limit < 0) return;
    std::strncpy(destination, source, static_cast<std::size_t>(limit));
    // strncpy adds no zero once source reaches the limit: with limit 8, "Threshold" fills bytes 0
    // to 7.
    destination[limit] = '\0';
}

void float2string(float value, char* text, VstInt32 limit) {
    tandrel::writeDisplayText(value, text, limit);
}

}  // namespace vst
