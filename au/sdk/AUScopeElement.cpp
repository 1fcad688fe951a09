/*
 * Builds the elements of a scope and carries out their parameter, format, buffer and input work.
 * AUScope::Initialize picks the element class from the scope, and lookups then hand out pointers
 * that the scope still owns. An input or output element starts in a default format whose channel
 * count sizes AllocateBuffer; UseOwnBuffer then points a buffer list into that storage, so
 * allocation has to come first.
 */
#include "AUScopeElement.h"

#include <cstring>

AUElement::AUElement() = default;

AUElement::~AUElement() = default;

// A zero or negative count leaves no parameters, so each ID is then refused. Earlier values are
// dropped, and the array is swapped without a lock, so call this before other threads use the
// parameters.
void AUElement::UseIndexedParameters(int inNumberOfParameters) {
    const UInt32 count = inNumberOfParameters > 0 ? static_cast<UInt32>(inNumberOfParameters) : 0;
    auto storage = std::make_unique<std::atomic<AudioUnitParameterValue>[]>(count);
    for (UInt32 i = 0; i < count; ++i) storage[i].store(0.0f, std::memory_order_relaxed);
    mIndexedParameters = std::move(storage);
    mParameterCount = count;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const {
    if (!HasParameterID(paramID)) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    return mIndexedParameters[paramID].load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value) {
    if (!HasParameterID(paramID)) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    mIndexedParameters[paramID].store(value, std::memory_order_relaxed);
}

AUIOElement::AUIOElement() {
    // The canonical format: 32-bit float, one buffer per channel, stereo, 44.1 kHz.
    mStreamFormat = AudioStreamBasicDescription{};
    mStreamFormat.mSampleRate = 44100.0;
    mStreamFormat.mFormatID = kAudioFormatLinearPCM;
    mStreamFormat.mFormatFlags =
        kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    // Non-interleaved, so sizes count one channel: 4 bytes a frame, not 8 for stereo.
    mStreamFormat.mBytesPerPacket = sizeof(Float32);
    mStreamFormat.mFramesPerPacket = 1;
    mStreamFormat.mBytesPerFrame = sizeof(Float32);
    mStreamFormat.mChannelsPerFrame = 2;
    mStreamFormat.mBitsPerChannel = 32;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags,
                                   const AudioTimeStamp& inTimeStamp, AudioUnitElement inElement,
                                   UInt32 nFrames, AudioBufferList& ioData) {
    if (!IsCallback()) return kAudioUnitErr_NoConnection;
    return mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &inTimeStamp, inElement,
                               nFrames, &ioData);
}

// Left unfilled: the unit writes every frame it renders before the host reads it.
void AUIOElement::AllocateBuffer(UInt32 maxFrames) {
    // Sized by the channel count of the moment; allocate again after a format with more channels.
    mOwnBuffer.reset(new float[static_cast<std::size_t>(maxFrames) * NumberChannels()]);
    mOwnBufferFrames = maxFrames;
}

void AUIOElement::DeallocateBuffer() {
    mOwnBuffer.reset();
    mOwnBufferFrames = 0;
}

void AUIOElement::UseOwnBuffer(AudioBufferList& ioData, UInt32 nFrames) {
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i) {
        ioData.mBuffers[i].mNumberChannels = 1;
        ioData.mBuffers[i].mDataByteSize = nFrames * sizeof(float);
        // Channels lie mOwnBufferFrames apart, not nFrames: with 512 allocated and 128 rendered,
        // buffer 1 starts at float 512 and holds 512 bytes. nFrames and the number of buffers must
        // stay within what was allocated.
        ioData.mBuffers[i].mData =
            mOwnBuffer.get() + static_cast<std::size_t>(i) * mOwnBufferFrames;
    }
}

void AUScope::Initialize(AudioUnitScope scope, UInt32 numElements) {
    // Destroys the old elements, so pointers obtained earlier become invalid.
    mElements.clear();
    for (UInt32 i = 0; i < numElements; ++i) {
        switch (scope) {
        case kAudioUnitScope_Input: mElements.push_back(std::make_unique<AUInputElement>()); break;
        case kAudioUnitScope_Output:
            mElements.push_back(std::make_unique<AUOutputElement>());
            break;
        default: mElements.push_back(std::make_unique<AUElement>()); break;
        }
    }
}

AUElement* AUScope::SafeGetElement(UInt32 index) const {
    AUElement* element = GetElement(index);
    if (element == nullptr) throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
    // Null for a plain element; a missing index throws instead.
    return dynamic_cast<AUIOElement*>(SafeGetElement(index));
}
