#pragma once
// The effect base class: owns the AEffect record that the host holds, turns
// the host's opcode calls on it into virtual calls, and keeps the values the
// host sets (sample rate, block size).
//
// Threads: the host sets the rate from its own thread while the audio thread
// reads it at the start of every block, so the rate is a relaxed atomic: each
// block sees one whole value, the last one set before it began.

#include <atomic>

#include "vst/sdk/AEffect.h"

namespace vst {

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs,
                                        VstInt32 sampleFrames) = 0;
    virtual void setParameter(VstInt32 index, float value) = 0;
    virtual float getParameter(VstInt32 index) = 0;
    virtual void setProgramName(char* name) = 0;
    virtual void getProgramName(char* name) = 0;
    virtual void getParameterLabel(VstInt32 index, char* label) = 0;
    virtual void getParameterDisplay(VstInt32 index, char* text) = 0;
    virtual void getParameterName(VstInt32 index, char* text) = 0;
    virtual VstInt32 getChunk(void** data, bool isPreset) = 0;
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) = 0;

    // Host requests without a plug-in override answer here.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float newSampleRate) {
        sampleRate.store(newSampleRate, std::memory_order_relaxed);
    }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }

    AEffect* getAeffect() { return &cEffect; }
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

protected:
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    audioMasterCallback audioMaster;
    std::atomic<float> sampleRate{44100.0f};
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect{};

private:
    void setFlag(VstInt32 flag, bool state) {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }

    // The record's entries, forwarding to the object behind it.
    static VstIntPtr VSTCALLBACK dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
    static void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs,
                                         VstInt32 sampleFrames);
    static void VSTCALLBACK processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                                  VstInt32 sampleFrames);
    static void VSTCALLBACK processClassDoubleReplacing(AEffect* e, double** inputs,
                                                        double** outputs, VstInt32 sampleFrames);
    static void VSTCALLBACK setParameterClass(AEffect* e, VstInt32 index, float value);
    static float VSTCALLBACK getParameterClass(AEffect* e, VstInt32 index);
};

}  // namespace vst
