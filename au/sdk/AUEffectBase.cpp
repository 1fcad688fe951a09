/*
 * Pulls a block of input from the render callback, then either copies it to the output or has it
 * processed slice by slice. Initialize checks the channel counts and allocates the buffers that
 * Render relies on, and Cleanup releases them. Render gathers the buffers into a parameter block
 * on its stack and passes that through the base's event slicing, which calls back into
 * ProcessScheduledSlice and from there ProcessBufferLists. The bypass and in-place flags, set
 * through properties, are read on each render.
 */
#include "AUEffectBase.h"

#include <cstring>

namespace {

// What ProcessScheduledSlice needs of the render it belongs to.
struct ScheduledProcessParams {
    AudioUnitRenderActionFlags* actionFlags;
    AudioBufferList* inputBufferList;
    AudioBufferList* outputBufferList;
};

// The same buffers, from a frame on and for a number of frames.
void sliceOf(const AudioBufferList& whole, UInt32 startFrame, UInt32 frames,
             AudioBufferList& slice) {
    // The slice shares the samples and copies only the description, so it must have room for as
    // many buffers as the whole. Sizes and offsets count one Float32 per frame in each buffer:
    // from frame 128 for 64 frames gives 256 bytes starting 512 bytes in.
    slice.mNumberBuffers = whole.mNumberBuffers;
    for (UInt32 i = 0; i < whole.mNumberBuffers; ++i) {
        slice.mBuffers[i].mNumberChannels = whole.mBuffers[i].mNumberChannels;
        slice.mBuffers[i].mDataByteSize = frames * static_cast<UInt32>(sizeof(Float32));
        slice.mBuffers[i].mData = static_cast<Float32*>(whole.mBuffers[i].mData) + startFrame;
    }
}

}  // namespace

AUEffectBase::AUEffectBase(AudioComponentInstance audioUnit, bool inProcessesInPlace)
    : AUBase(audioUnit, 1, 1), mProcessesInPlace(inProcessesInPlace) {}

AUEffectBase::~AUEffectBase() = default;

// The current channel counts must be one of the unit's configurations.
OSStatus AUEffectBase::Initialize() {
    const AUChannelInfo* table = nullptr;
    const UInt32 count = SupportedNumChannels(&table);
    const UInt32 in = GetInput(0)->NumberChannels(), out = GetOutput(0)->NumberChannels();
    bool supported = false;
    // A negative table entry matches any count on its side, and the search stops at the first
    // match. An entry of 1 in, 2 out accepts only mono to stereo. An empty table accepts nothing.
    for (UInt32 i = 0; i < count && !supported; ++i)
        supported = (table[i].inChannels < 0 || UInt32(table[i].inChannels) == in) &&
                    (table[i].outChannels < 0 || UInt32(table[i].outChannels) == out);
    if (!supported) return kAudioUnitErr_FormatNotSupported;
    // Both, whichever way the host asks to process: the render allocates nothing.
    GetOutput(0)->AllocateBuffer(GetMaxFramesPerSlice());
    GetInput(0)->AllocateBuffer(GetMaxFramesPerSlice());
    return noErr;
}

void AUEffectBase::Cleanup() {
    GetOutput(0)->DeallocateBuffer();
    GetInput(0)->DeallocateBuffer();
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement, UInt32& outDataSize,
                                       Boolean& outWritable) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData) {
    // The value goes out as a UInt32, so outData must have room for the size GetPropertyInfo
    // reports.
    if (inID == kAudioUnitProperty_BypassEffect) {
        const UInt32 bypass = IsBypassEffect() ? 1 : 0;
        std::memcpy(outData, &bypass, sizeof bypass);
        return noErr;
    }
    if (inID == kAudioUnitProperty_InPlaceProcessing) {
        const UInt32 inPlace = ProcessesInPlace() ? 1 : 0;
        std::memcpy(outData, &inPlace, sizeof inPlace);
        return noErr;
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

// Switching bypass off on an initialised unit resets it, so processing
// starts afresh after the pass-through.
OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData,
                                   UInt32 inDataSize) {
    if (inID == kAudioUnitProperty_BypassEffect) {
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        const bool bypass = value != 0;
        if (bypass != IsBypassEffect()) {
            // The reset comes before the flag changes, so the unit still counts as bypassed while
            // its state is cleared. Setting the value it already has does not reset.
            if (!bypass && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
            SetBypassEffect(bypass);
        }
        return noErr;
    }
    if (inID == kAudioUnitProperty_InPlaceProcessing) {
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        SetProcessesInPlace(value != 0);
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames) {
    AUInputElement* input = GetInput(0);
    if (!input->IsCallback()) return kAudioUnitErr_NoConnection;
    AudioBufferList& output = GetOutput(0)->GetBufferList();

    // The callback fills the output buffers, or the input's own when not
    // processing in place, unless it points the list at buffers of its own.
    StereoBufferList pulled;
    AudioBufferList& inputList = pulled.List();
    // The list starts out pointing at the output buffers, which is all that processing in place
    // needs; the next line redirects it otherwise.
    sliceOf(output, 0, inNumberFrames, inputList);
    if (!ProcessesInPlace()) input->UseOwnBuffer(inputList, inNumberFrames);
    const OSStatus pullResult =
        input->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames, inputList);
    if (pullResult != noErr) return pullResult;
    // The callback may have changed the list, so its buffer count, pointers and sizes are checked
    // before any sample is read. For 512 frames each buffer must hold at least 2048 bytes.
    if (inputList.mNumberBuffers != output.mNumberBuffers) return kAudio_ParamError;
    for (UInt32 i = 0; i < inputList.mNumberBuffers; ++i)
        if (inputList.mBuffers[i].mData == nullptr ||
            inputList.mBuffers[i].mDataByteSize < inNumberFrames * sizeof(Float32))
            return kAudio_ParamError;

    if (IsBypassEffect()) {
        // Buffers the callback filled in place already hold the output and are skipped. Bypass
        // returns here, so ProcessBufferLists does not run.
        for (UInt32 i = 0; i < output.mNumberBuffers; ++i)
            if (inputList.mBuffers[i].mData != output.mBuffers[i].mData)
                std::memmove(output.mBuffers[i].mData, inputList.mBuffers[i].mData,
                             inNumberFrames * sizeof(Float32));
        return noErr;
    }
    ScheduledProcessParams params{&ioActionFlags, &inputList, &output};
    return ProcessForScheduledParams(inNumberFrames, &params);
}

OSStatus AUEffectBase::ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                             UInt32 inSliceFramesToProcess, UInt32) {
    // The cast relies on Render passing a ScheduledProcessParams as the user data.
    const auto& params = *static_cast<ScheduledProcessParams*>(inUserData);
    StereoBufferList in, out;
    // Each slice looks like a whole buffer starting at frame 0. With 512 frames cut at 200, the
    // second call gets 312 frames, its pointers 800 bytes further on. In place, both lists point
    // at the same samples, so an override must cope with writing over its input.
    sliceOf(*params.inputBufferList, inStartFrameInBuffer, inSliceFramesToProcess, in.List());
    sliceOf(*params.outputBufferList, inStartFrameInBuffer, inSliceFramesToProcess, out.List());
    return ProcessBufferLists(*params.actionFlags, in.List(), out.List(), inSliceFramesToProcess);
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList&,
                                          AudioBufferList&, UInt32) {
    // In place, the pulled input is thereby left as the output; otherwise the output buffers stay
    // unwritten.
    return noErr;
}
