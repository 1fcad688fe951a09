/*
 * Connects the plain function pointers in the host's effect record to virtual calls on a C++
 * object. The constructor fills the record and stores the object's address in it; each forwarding
 * entry recovers the object from there. Audio and parameter calls go straight to their virtual
 * methods, while everything else passes through the opcode dispatcher, where a derived class may
 * answer first. The close request ends the object's life.
 */
#include "vst/sdk/AudioEffect.h"

namespace vst {

namespace {
// The constructor stores an AudioEffect pointer as void*, so the cast back must name that same
// type, not a derived class.
AudioEffect* objectOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // The record starts zeroed, so channel counts, flags and the unique ID stay 0 until a derived
    // constructor sets them.
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
}

AudioEffect::~AudioEffect() = default;

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    // What ptr points to depends on the opcode: text for the name calls, a pointer to fill for
    // effGetChunk, the bytes themselves for effSetChunk.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    // Program changes are honoured only within the program count, so with
    // no programs they are ignored.
    case effSetProgram:
        // The range is tested at pointer width before narrowing; on 64-bit, 4294967296 would
        // otherwise turn into program 0.
        if (value >= 0 && value < numPrograms) curProgram = static_cast<VstInt32>(value);
        return 0;
    case effGetProgram: return curProgram;
    case effSetProgramName: setProgramName(text); return 0;
    case effGetProgramName: getProgramName(text); return 0;
    case effGetParamLabel: getParameterLabel(index, text); return 0;
    case effGetParamDisplay: getParameterDisplay(index, text); return 0;
    case effGetParamName: getParameterName(index, text); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    // A nonzero value switches processing on, zero switches it off.
    case effMainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;
    // The answer by which hosts of the first VST generation recognised an effect.
    case effIdentify: return fourCharCode('N', 'v', 'E', 'f');
    // A nonzero index asks for a single program, zero for the whole bank. The result is the
    // chunk's size in bytes.
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

VstIntPtr VSTCALLBACK AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt) {
    AudioEffect* effect = objectOf(e);
    if (opcode == effClose) {
        // The object goes away with the host's close request, after it has
        // been dispatched.
        effect->dispatcher(opcode, index, value, ptr, opt);
        // The record is a member of the object and goes with it, so neither e nor effect may be
        // used after this.
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

// Accumulating processing is superseded by processReplacing, which every 2.4
// host uses when the record says so; this entry only keeps old hosts from
// calling through a null pointer.
void VSTCALLBACK AudioEffect::processClass(AEffect*, float**, float**, VstInt32) {}

void VSTCALLBACK AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                                    VstInt32 sampleFrames) {
    objectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs,
                                                          double** outputs, VstInt32 sampleFrames) {
    objectOf(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

// The index is passed on unchecked, so range checks belong in the override.
void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    objectOf(e)->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    return objectOf(e)->getParameter(index);
}

}  // namespace vst
