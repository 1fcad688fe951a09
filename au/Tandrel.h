#pragma once
// Tandrel as an Audio Unit effect: the parameters live in the SDK's global
// scope, the kernel state inline in the object.

#include "AUEffectBase.h"
#include "TandrelVersion.h"
#include "core/StripKernel.h"

// The parameter names and the unit words of the three parameters that open a
// group, as the platform's strings; never released.
extern const CFStringRef kParameterAName, kParameterBName, kParameterCName, kParameterDName,
    kParameterEName, kParameterFName, kParameterGName, kParameterHName, kParameterIName,
    kParameterJName;
extern const CFStringRef kParameterAUnit, kParameterEUnit, kParameterIUnit;

class Tandrel : public AUEffectBase {
public:
    explicit Tandrel(AudioUnit component);

    // Overrides in the order of the SDK's virtual table.
    ~Tandrel() override;
    OSStatus Version() override;
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                UInt32 inFramesToProcess) override;

private:
    tandrel::StripKernel<tandrel::AuRules> kernel;
};
