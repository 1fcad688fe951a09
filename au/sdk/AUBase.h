#pragma once
// The Audio Unit base: scopes and elements, the host's calls unpacked from
// the Component Manager, properties, parameters, scheduled parameter events,
// rendering and the class information (saved state).
//
// Threads. Rendering runs on one thread at a time and takes no lock. Set and
// get parameter calls may come from any thread at any time. Scheduled
// parameter events may also come from any thread:
// - on the thread that is rendering, within the render (from the input
//   callback), they join the events of that render, up to
//   kMaxEventsPerRender in all;
// - from any other thread, or between renders, they wait in a lock-free
//   queue of fixed size and join the next render when it starts.
// Neither path allocates or locks. A call is taken whole or refused whole
// with kAudioUnitErr_CannotDoInCurrentContext when there is no room for all
// its events; a refused call changes nothing. The other calls (initialise,
// reset, properties, class information) come from host threads while the
// unit is not rendering.

#include <AudioUnit/AudioUnit.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AUScopeElement.h"
#include "ComponentBase.h"
#include "ParameterEventQueue.h"

class AUBase : public ComponentBase {
public:
    // The maximum frames per slice until a host sets its own.
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;
    // The most scheduled events one render holds: a full queue and as many
    // again scheduled within the render.
    static constexpr UInt32 kMaxEventsPerRender = 2 * ParameterEventQueue::kCapacity;

    AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements);
    ~AUBase() override;

    void PostConstructor() override;
    // Builds the global, input and output scopes; runs once.
    void CreateElements();

    // The unit's own steps, called through the Do... operations below.
    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);

    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);

    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames);
    virtual OSStatus ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                       UInt32 inNumEvents);

    // Runs with the output buffers set on output element 0.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                            const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);
    // Cuts the render at the scheduled events' offsets: the events due at a
    // slice's start are applied, then ProcessScheduledSlice runs for it.
    OSStatus ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData);
    virtual OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                           UInt32 inSliceFramesToProcess,
                                           UInt32 inTotalBufferFrames);

    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef inData);

    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope,
                                              AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);
    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    virtual bool SupportsTail();
    // The channel configurations the unit accepts; the count is returned and
    // the table's address stored in outInfo when that is not null.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);

    // The host's calls, after unpacking.
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(AudioUnitScope inScope, AudioUnitElement inElement);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);

    // Both routes reach the same handler of each selector: the Component
    // Manager's packed calls, and the methods of the plug-in interface.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);
    static AudioComponentMethod AudioComponentLookup(SInt16 selector);

    bool IsInitialized() const { return mInitialized.load(std::memory_order_relaxed); }
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }
    // The sample rate of the unit's output stream format.
    Float64 GetSampleRate() const { return GetOutput(0)->GetStreamFormat().mSampleRate; }

    // Throw kAudioUnitErr_InvalidScope or kAudioUnitErr_InvalidElement.
    AUScope& GetScope(AudioUnitScope inScope);
    const AUScope& GetScope(AudioUnitScope inScope) const;
    AUElement* Globals() const { return mGlobal.SafeGetElement(0); }
    AUInputElement* GetInput(AudioUnitElement inElement) const;
    AUOutputElement* GetOutput(AudioUnitElement inElement) const;

private:
    OSStatus SetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const AudioStreamBasicDescription& inFormat);
    bool AcceptsChannelCount(AudioUnitScope inScope, UInt32 channels);
    void TakeQueuedEvents();
    void ApplyRemainingEvents();

    UInt32 mNumInputElements, mNumOutputElements;
    bool mElementsCreated = false;
    AUScope mGlobal, mInput, mOutput;
    std::atomic<bool> mInitialized{false};
    UInt32 mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    // The events of the current render; touched only by the rendering thread.
    std::vector<AudioUnitParameterEvent> mParamEvents;
    ParameterEventQueue mQueuedEvents;
    // The thread inside DoRender, or none.
    std::atomic<std::thread::id> mRenderingThread{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);
};
