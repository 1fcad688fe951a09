#pragma once
// The base of an effect unit: one input and one output element, input pulled
// from the render callback on input element 0, bypass, and the render cut
// into slices handed to ProcessBufferLists.

#include "AUBase.h"

class AUEffectBase : public AUBase {
public:
    // Processing in place pulls the input into the output buffers and
    // processes it there; otherwise it is pulled into the input element's
    // own buffers. The flag is the default; a host may change it.
    explicit AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace = true);
    ~AUEffectBase() override;

    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;
    OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                   UInt32 inSliceFramesToProcess,
                                   UInt32 inTotalBufferFrames) override;

    // One slice of audio: the unit's processing. The base does nothing.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                        const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                        UInt32 inFramesToProcess);

    // Global-scope parameters, for the unit's own code, beside the host's
    // requests of the base.
    using AUBase::GetParameter;
    using AUBase::SetParameter;
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) {
        return Globals()->GetParameter(paramID);
    }
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value) {
        Globals()->SetParameter(paramID, value);
    }

    bool IsBypassEffect() const { return mBypassEffect.load(std::memory_order_relaxed); }
    void SetBypassEffect(bool inFlag) { mBypassEffect.store(inFlag, std::memory_order_relaxed); }

    bool ProcessesInPlace() const { return mProcessesInPlace.load(std::memory_order_relaxed); }
    void SetProcessesInPlace(bool inFlag) {
        mProcessesInPlace.store(inFlag, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> mBypassEffect{false};
    std::atomic<bool> mProcessesInPlace;
};
