// The host-side Audio Unit calls. On an instance from a bundle's factory each
// one is the method that the plug-in interface looks up for its public
// selector number, called with the same arguments; on an instance of the
// Component Manager it is packed as the Component Manager packs it and
// dispatched to the instance.

#include <AudioUnit/AudioUnit.h>

#include "InstanceRecords.h"
#include "PackedCall.h"

namespace {

// Args is deduced from what each wrapper passes and becomes the parameter list of the method
// called, so the wrappers must pass exactly the types the method takes. AudioUnitSetParameter, for
// example, calls through a pointer taking void*, three UInt32, a Float32 and a UInt32.
template <class... Args>
OSStatus call(AudioUnit unit, SInt16 selector, Args... args) {
    if (AudioComponentPlugInInterface* plugIn = plugInOf(unit)) {
        const AudioComponentMethod method = plugIn->Lookup(selector);
        // The interface has no method for this selector.
        if (method == nullptr) return badComponentSelector;
        // The interface pointer goes first, as the self that the method expects.
        return reinterpret_cast<OSStatus (*)(void*, Args...)>(method)(plugIn, args...);
    }
    // Sized at compile time by the number of arguments: none for initialize, five for render. It
    // is a local, so the parameters last only until the dispatch returns.
    PackedCall<sizeof...(Args)> packed(unit, selector, args...);
    return CallComponentDispatch(packed.parameters());
}

}  // namespace

extern "C" {

OSStatus AudioUnitInitialize(AudioUnit inUnit) { return call(inUnit, kAudioUnitInitializeSelect); }

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
    return call(inUnit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
    return call(inUnit, kAudioUnitResetSelect, inScope, inElement);
}

// The two output pointers are handed on as given, null included.
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                  UInt32* outDataSize, Boolean* outWritable) {
    return call(inUnit, kAudioUnitGetPropertyInfoSelect, inID, inScope, inElement, outDataSize,
                outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    // The size travels as a pointer here, so the unit can write it back; AudioUnitSetProperty
    // passes it by value.
    return call(inUnit, kAudioUnitGetPropertySelect, inID, inScope, inElement, outData, ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return call(inUnit, kAudioUnitSetPropertySelect, inID, inScope, inElement, inData, inDataSize);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return call(inUnit, kAudioUnitGetParameterSelect, inID, inScope, inElement, outValue);
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
    // The value stays a Float32 in the method's signature; passing it as an integer or a double
    // would change how the plug-in receives it.
    return call(inUnit, kAudioUnitSetParameterSelect, inID, inScope, inElement, inValue,
                inBufferOffsetInFrames);
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit,
                                     const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
    // The whole array goes over in one call, so the unit sees the events together and not one at a
    // time.
    return call(inUnit, kAudioUnitScheduleParametersSelect, inParameterEvent, inNumParamEvents);
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
    // The method is looked up on every call, so a plug-in's Lookup runs on the rendering thread
    // too.
    return call(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber,
                inNumberFrames, ioData);
}

}  // extern "C"
