#pragma once
// The VST 2.x extension of the effect base: identity and capability queries,
// and the 2.4 answers (version 2400, MIDI only when the plug-in can take it).

#include "vst/sdk/AudioEffect.h"

namespace vst {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}

    virtual bool getEffectName(char* name) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getProductString(char* text) = 0;
    virtual VstInt32 getVendorVersion() = 0;
    virtual VstInt32 canDo(char* text) = 0;  // 1 yes, -1 no, 0 don't know
    virtual VstPlugCategory getPlugCategory() = 0;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;
    // Asks for MIDI events only when the plug-in says it receives them.
    void resume() override;
    // The older hosts' way of setting both before processing starts.
    virtual void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) {
        setBlockSize(newBlockSize);
        setSampleRate(newSampleRate);
    }
};

}  // namespace vst
