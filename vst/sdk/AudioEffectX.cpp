#include "vst/sdk/AudioEffectX.h"

namespace vst {

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated: return index >= 0 && index < numParams ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return getEffectName(text) ? 1 : 0;
    case effGetVendorString: return getVendorString(text) ? 1 : 0;
    case effGetProductString: return getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo: return canDo(text);
    case effGetVstVersion: return kVstVersion;
    case effSetBlockSizeAndSampleRate:
        setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt);
        return 0;
    // The answer is inverted for the first generation's hosts: 1 says that
    // the plug-in needs no key events.
    case effKeysRequired: return 1;
    // The index of the current MIDI program; -1 says there are none.
    case effGetCurrentMidiProgram: return -1;
    // Offline hosts announce the length of the render; the answer accepts it.
    case effSetTotalSampleToProcess: return value;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume() {
    char query[] = "receiveVstMidiEvent";
    if (canDo(query) == 1) callHost(audioMasterWantMidi, 0, 1);
}

}  // namespace vst
