/*
 * Fits a stereo processing kernel to the Audio Unit effect base. The strings for names and units
 * are made from the parameter table at static initialization, and the constructor gives the global
 * scope one parameter per table row, set to its default. A parameter's id is its row, so the
 * table, the strings and the stored values share one index. When the unit renders, the current
 * values and the sample rate are copied into a settings block and the kernel runs on the two
 * channels.
 */
#include "Tandrel.h"

#include <array>

#include "params/ParameterTable.h"

using tandrel::kParameterCount;
using tandrel::kParameters;

COMPONENT_ENTRY(Tandrel)
AUDIOCOMPONENT_ENTRY(Tandrel)

namespace {

CFStringRef makeString(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

std::array<CFStringRef, kParameterCount> makeNameStrings() {
    std::array<CFStringRef, kParameterCount> names{};
    for (std::size_t i = 0; i < kParameterCount; ++i) names[i] = makeString(kParameters[i].name);
    return names;
}

// Only the parameters with a custom unit have a unit word.
std::array<CFStringRef, kParameterCount> makeUnitStrings() {
    // The braces make every entry null, so a row without a custom unit keeps a null string.
    std::array<CFStringRef, kParameterCount> units{};
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (kParameters[i].auUnit == tandrel::AuUnitKind::Custom)
            units[i] = makeString(kParameters[i].auUnitName);
    return units;
}

// Objects in one file are initialized in the order they are defined, so both arrays must stay
// above the constants that copy from them below.
const std::array<CFStringRef, kParameterCount> kNameStrings = makeNameStrings();
const std::array<CFStringRef, kParameterCount> kUnitStrings = makeUnitStrings();

// Exactly two channels in and two out. The row count that SupportedNumChannels returns has to
// match this table.
const AUChannelInfo kChannelConfigurations[] = {{2, 2}};

}  // namespace

const CFStringRef kParameterAName = kNameStrings[tandrel::kHigh];
const CFStringRef kParameterBName = kNameStrings[tandrel::kHMid];
const CFStringRef kParameterCName = kNameStrings[tandrel::kLMid];
const CFStringRef kParameterDName = kNameStrings[tandrel::kBass];
const CFStringRef kParameterEName = kNameStrings[tandrel::kHighF];
const CFStringRef kParameterFName = kNameStrings[tandrel::kHMidF];
const CFStringRef kParameterGName = kNameStrings[tandrel::kLMidF];
const CFStringRef kParameterHName = kNameStrings[tandrel::kBassF];
const CFStringRef kParameterIName = kNameStrings[tandrel::kThresh];
const CFStringRef kParameterJName = kNameStrings[tandrel::kFader];
const CFStringRef kParameterAUnit = kUnitStrings[tandrel::kHigh];
const CFStringRef kParameterEUnit = kUnitStrings[tandrel::kHighF];
const CFStringRef kParameterIUnit = kUnitStrings[tandrel::kThresh];

Tandrel::Tandrel(AudioUnit component) : AUEffectBase(component, true) {
    // The elements are made here, not left to PostConstructor, because the next lines already
    // store into the global one. AUBase::CreateElements returns at once when it is called again.
    CreateElements();
    Globals()->UseIndexedParameters(static_cast<int>(kParameterCount));
    for (std::size_t i = 0; i < kParameterCount; ++i)
        SetParameter(static_cast<AudioUnitParameterID>(i), kParameters[i].defaultValue);
}

Tandrel::~Tandrel() = default;

OSStatus Tandrel::Version() { return kTandrelVersion; }

OSStatus Tandrel::Initialize() {
    const OSStatus result = AUEffectBase::Initialize();
    // Runs only once the base has accepted the setup. It calls Reset directly and not DoReset, so
    // events already scheduled for the first render survive.
    if (result == noErr) Reset(kAudioUnitScope_Global, 0);
    return result;
}

// The whole kernel back to its initial state with new noise seeds, whatever
// the scope and element.
OSStatus Tandrel::Reset(AudioUnitScope, AudioUnitElement) {
    kernel.reset();
    return noErr;
}

OSStatus Tandrel::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32& outDataSize,
                                  Boolean& outWritable) {
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Tandrel::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData) {
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Tandrel::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                   AudioUnitParameterInfo& outParameterInfo) {
    outParameterInfo.flags =
        kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable;
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidParameter;
    // Bounds the id before it indexes the table and both string arrays.
    if (inParameterID >= kParameterCount) return kAudioUnitErr_InvalidParameter;

    const tandrel::ParameterInfo& parameter = kParameters[inParameterID];
    // The shared string is lent without a retain, and no flag asks the host to release it.
    outParameterInfo.cfNameString = kNameStrings[inParameterID];
    outParameterInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(outParameterInfo.cfNameString, outParameterInfo.name,
                       sizeof outParameterInfo.name, kCFStringEncodingUTF8);
    if (parameter.auUnit == tandrel::AuUnitKind::Custom) {
        outParameterInfo.unit = kAudioUnitParameterUnit_CustomUnit;
        outParameterInfo.unitName = kUnitStrings[inParameterID];
    } else {
        outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
    }
    outParameterInfo.minValue = 0.0f;
    outParameterInfo.maxValue = 1.0f;
    outParameterInfo.defaultValue = parameter.defaultValue;
    return noErr;
}

// No parameter has named values.
OSStatus Tandrel::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    // AUBase::GetPropertyInfo passes this status on, so a host learns of it when it asks for the
    // size.
    return kAudioUnitErr_InvalidProperty;
}

Float64 Tandrel::GetLatency() { return 0.0; }

Float64 Tandrel::GetTailTime() { return 0.0; }

// True makes the tail time readable at all; the value a host then gets is 0.0.
bool Tandrel::SupportsTail() { return true; }

UInt32 Tandrel::SupportedNumChannels(const AUChannelInfo** outInfo) {
    // AUBase passes null when it wants only the number of rows.
    if (outInfo != nullptr) *outInfo = kChannelConfigurations;
    return 1;
}

// One kernel block: the ten values and the sample rate are read once here.
OSStatus Tandrel::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                     AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
    tandrel::BlockSettings<tandrel::AuRules> settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        settings.values[i] = GetParameter(static_cast<AudioUnitParameterID>(i));
    settings.sampleRate = GetSampleRate();
    // Indexing buffers 0 and 1 rests on the 2-in, 2-out table and on the format rule of one buffer
    // per channel.
    kernel.process(static_cast<const float*>(inBuffer.mBuffers[0].mData),
                   static_cast<const float*>(inBuffer.mBuffers[1].mData),
                   static_cast<float*>(outBuffer.mBuffers[0].mData),
                   static_cast<float*>(outBuffer.mBuffers[1].mData), inFramesToProcess, settings);
    return noErr;
}
