#pragma once
// Text answers to the host: copied within a VST 2.4 limit and always
// zero-terminated. A null destination means "write nothing".

#include "vst/sdk/AEffect.h"

namespace vst {

// Copies at most `limit` characters of `source`, pads with zeros up to
// position limit - 1 and writes the terminating zero at position `limit`:
// exactly limit + 1 bytes.
void copyText(char* destination, const char* source, VstInt32 limit);

// The display text of a value with `limit` characters, as every format shows
// it (params/DisplayText.h).
void float2string(float value, char* text, VstInt32 limit);

}  // namespace vst
