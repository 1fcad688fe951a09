#pragma once
// Scopes and their elements: the parameter storage of each element, the
// stream format of each input and output element, the render callback of an
// input and the own buffers of an output.

#include <AudioUnit/AudioUnit.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class AUElement {
public:
    AUElement();
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Parameters held by index, 0 .. count-1. Each value is one aligned
    // 32-bit float, read and written as a relaxed atomic, so a host thread can
    // write while the render thread reads.
    void UseIndexedParameters(int inNumberOfParameters);
    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    bool HasParameterID(AudioUnitParameterID paramID) const { return paramID < mParameterCount; }
    // Both throw kAudioUnitErr_InvalidParameter for an id the element does not hold.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) const;
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value);

private:
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mIndexedParameters;
    UInt32 mParameterCount = 0;
};

class AUIOElement : public AUElement {
public:
    AUIOElement();

    const AudioStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) { mStreamFormat = format; }
    UInt32 NumberChannels() const { return mStreamFormat.mChannelsPerFrame; }

    // The element's own buffers: an output's for a host that renders without
    // providing any, an input's for input pulled apart from the output.
    void AllocateBuffer(UInt32 maxFrames);
    void DeallocateBuffer();
    // Points a list's buffers at the element's own.
    void UseOwnBuffer(AudioBufferList& ioData, UInt32 nFrames);

private:
    AudioStreamBasicDescription mStreamFormat;
    std::unique_ptr<float[]> mOwnBuffer;
    UInt32 mOwnBufferFrames = 0;
};

class AUInputElement : public AUIOElement {
public:
    void SetInputCallback(const AURenderCallbackStruct& callback) { mCallback = callback; }
    bool IsCallback() const { return mCallback.inputProc != nullptr; }
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 nFrames, AudioBufferList& ioData);

private:
    AURenderCallbackStruct mCallback{nullptr, nullptr};
};

class AUOutputElement : public AUIOElement {
public:
    void SetBufferList(AudioBufferList* list) { mBufferList = list; }
    AudioBufferList& GetBufferList() const { return *mBufferList; }

private:
    AudioBufferList* mBufferList = nullptr;
};

class AUScope {
public:
    // Elements of the kind the scope holds: inputs, outputs or plain elements.
    void Initialize(AudioUnitScope scope, UInt32 numElements);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    AUElement* GetElement(UInt32 index) const {
        return index < mElements.size() ? mElements[index].get() : nullptr;
    }
    // Throws kAudioUnitErr_InvalidElement for an element the scope does not have.
    AUElement* SafeGetElement(UInt32 index) const;
    AUIOElement* GetIOElement(UInt32 index) const;

private:
    std::vector<std::unique_ptr<AUElement>> mElements;
};

// A buffer list with room for two buffers: the stereo layout every render uses.
class StereoBufferList {
public:
    StereoBufferList() : mList(new (mStorage) AudioBufferList{}) { mList->mNumberBuffers = 2; }
    StereoBufferList(const StereoBufferList&) = delete;
    StereoBufferList& operator=(const StereoBufferList&) = delete;
    AudioBufferList& List() { return *mList; }

private:
    alignas(AudioBufferList) unsigned char mStorage[offsetof(AudioBufferList, mBuffers) +
                                                    2 * sizeof(AudioBuffer)] = {};
    AudioBufferList* mList;
};
