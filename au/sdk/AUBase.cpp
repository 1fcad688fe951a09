/*
 * Implements the host-facing base of an Audio Unit: properties, parameters, scheduled events,
 * saved state and rendering, over a global, an input and an output scope. Host calls come in
 * through AudioComponentLookup or ComponentEntryDispatch, and both lead to the same handlers,
 * which call the Do and Dispatch methods that check state and sizes before the virtual ones run.
 * Bad scopes are reported by throwing an OSStatus. Events wait in a queue until DoRender moves
 * them into the render's own list, where ProcessForScheduledParams cuts the buffer at them.
 * CreateElements must come before any element is used, and DoInitialize before DoRender.
 */
#include "AUBase.h"

#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Subnormal operands and results flushed to zero for one render: MXCSR's
// flush-to-zero and denormals-are-zero on x86, FPCR's flush-to-zero on
// 64-bit ARM. The host's modes come back when it ends.
class FlushToZeroScope {
public:
#if defined(__aarch64__)
    static constexpr std::uint64_t kFlushToZero = 1u << 24;
    // The old value is OR-ed in, so the other control bits, such as the rounding mode, stay as the
    // host set them.
    FlushToZeroScope() : mSaved(read()) { write(mSaved | kFlushToZero); }
    ~FlushToZeroScope() { write(mSaved); }
#else
    // 0x8000 is the flush-to-zero bit, for results, and 0x0040 the denormals-are-zero bit, for
    // operands.
    static constexpr unsigned kFlushToZeroAndDenormalsAreZero = 0x8040;
    FlushToZeroScope() : mSaved(_mm_getcsr()) {
        _mm_setcsr(mSaved | kFlushToZeroAndDenormalsAreZero);
    }
    ~FlushToZeroScope() { _mm_setcsr(mSaved); }
#endif
    // A copy would restore the saved modes a second time, possibly in the middle of another
    // render.
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
#if defined(__aarch64__)
    static std::uint64_t read() {
        std::uint64_t fpcr;
        // Marked volatile so that the compiler neither drops the register read nor reuses an
        // earlier one.
        __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
        return fpcr;
    }
    static void write(std::uint64_t fpcr) { __asm__ volatile("msr fpcr, %0" : : "r"(fpcr)); }
    std::uint64_t mSaved;
#else
    unsigned mSaved;
#endif
};

void requireGlobal(AudioUnitScope scope) {
    // The cast decides which handler catches this. Exceptions are matched by type without integer
    // conversions, and the bare enumerator would not match a handler for OSStatus.
    if (scope != kAudioUnitScope_Global) throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
}

void requireIO(AudioUnitScope scope) {
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
}

// Copies the bytes instead of dereferencing, so the host's pointer needs no particular alignment.
// T must be trivially copyable, and the caller must already have checked the size.
template <class T>
T readValue(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The counterpart of readValue, with the same freedom of alignment; the destination must have room
// for a whole T.
template <class T>
void writeValue(void* data, const T& value) {
    std::memcpy(data, &value, sizeof value);
}

// Class information: the big-endian parameter blob under "data".
void appendBigEndian(std::vector<UInt8>& out, UInt32 value) {
    // Takes the top byte first: 0x01020304 is appended as 01 02 03 04. The shift is signed so that
    // the loop can end by going below zero.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<UInt8>(value >> shift));
}

bool readBigEndian(const UInt8*& p, const UInt8* end, UInt32& value) {
    // With fewer than four bytes left, neither the position nor the value is touched.
    if (end - p < 4) return false;
    // Each byte is widened before its shift; a byte of 0x80 or more moved up by 24 as a plain int
    // would run into the sign bit.
    value = (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
    p += 4;
    return true;
}

// Owns a CoreFoundation object until it is handed on.
class CFHolder {
public:
    // Takes over the reference that a CoreFoundation Create call returns. A null result becomes an
    // exception here, so code that uses a holder does not test for it again.
    explicit CFHolder(CFTypeRef object) : mObject(object) {
        if (mObject == nullptr) throw std::bad_alloc();
    }
    ~CFHolder() {
        if (mObject != nullptr) CFRelease(mObject);
    }
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
    CFTypeRef get() const { return mObject; }
    // Gives the reference to the caller, who must release it; the destructor then finds null and
    // does nothing.
    CFTypeRef release() {
        CFTypeRef object = mObject;
        mObject = nullptr;
        return object;
    }

private:
    CFTypeRef mObject;
};

// The class information's keys, made once and kept for the process (a
// constant string literal would need a name from CoreFoundation beyond its
// documented calls).
struct ClassInfoKeys {
    CFStringRef version = make("version"), type = make("type"), subtype = make("subtype"),
                manufacturer = make("manufacturer"), data = make("data"), name = make("name");

    static CFStringRef make(const char* text) {
        const CFStringRef key =
            CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
        if (key == nullptr) throw std::bad_alloc();
        return key;
    }
};

const ClassInfoKeys& classInfoKeys() {
    // A local static is built on first use, by one thread even if several arrive together. If a
    // key cannot be made, the exception leaves it unbuilt and the next call tries again.
    static const ClassInfoKeys keys;
    return keys;
}

void setNumber(CFMutableDictionaryRef dict, CFStringRef key, SInt32 value) {
    // The dictionary's value callbacks retain the number, so the holder may drop its own reference
    // at the end of this function.
    CFHolder number(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
    CFDictionarySetValue(dict, key, number.get());
}

// The key must hold a number, of any type, that converts to the expected
// 32-bit code exactly: CFNumberGetValue says false for one out of range, NaN
// or with a fraction, and what it stores then is not compared.
bool numberEquals(CFDictionaryRef dict, CFStringRef key, SInt32 expected) {
    // The order of the tests below matters: CFGetTypeID must not be given null, and the cast to a
    // number holds only after the type matches.
    const void* value = CFDictionaryGetValue(dict, key);
    SInt32 number = 0;
    return value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID() &&
           CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number) &&
           number == expected;
}

// The bytes a buffer of a frame count needs, without overflow.
UInt64 bytesFor(UInt32 frames) { return UInt64(frames) * sizeof(Float32); }

}  // namespace

// Only records how many elements each side will have. The scopes stay empty until CreateElements.
AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements)
    : ComponentBase(inInstance),
      mNumInputElements(numInputElements),
      mNumOutputElements(numOutputElements) {
    // Render-time insertions stay within this capacity, which keeps them from allocating on the
    // render thread. ScheduleParameter and TakeQueuedEvents both hold to the same limit.
    mParamEvents.reserve(kMaxEventsPerRender);
}

AUBase::~AUBase() = default;

void AUBase::PostConstructor() { CreateElements(); }

void AUBase::CreateElements() {
    // A derived constructor may already have made the elements. Building them again from
    // PostConstructor would endanger the parameters it has set since.
    if (mElementsCreated) return;
    mGlobal.Initialize(kAudioUnitScope_Global, 1);
    mInput.Initialize(kAudioUnitScope_Input, mNumInputElements);
    mOutput.Initialize(kAudioUnitScope_Output, mNumOutputElements);
    mElementsCreated = true;
}

OSStatus AUBase::Initialize() { return noErr; }

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

AUScope& AUBase::GetScope(AudioUnitScope inScope) {
    // Reuses the const lookup. Casting the const away is allowed because this overload is only
    // reached through a non-const object.
    return const_cast<AUScope&>(static_cast<const AUBase*>(this)->GetScope(inScope));
}

const AUScope& AUBase::GetScope(AudioUnitScope inScope) const {
    switch (inScope) {
    case kAudioUnitScope_Global: return mGlobal;
    case kAudioUnitScope_Input: return mInput;
    case kAudioUnitScope_Output: return mOutput;
    // Throws instead of returning, so callers can use the returned reference without a test.
    default: throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    }
}

AUInputElement* AUBase::GetInput(AudioUnitElement inElement) const {
    // The downcast relies on the input scope holding input elements and nothing else.
    return static_cast<AUInputElement*>(mInput.SafeGetElement(inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement) const {
    return static_cast<AUOutputElement*>(mOutput.SafeGetElement(inElement));
}

OSStatus AUBase::DoInitialize() {
    // Initializing twice succeeds without running Initialize again.
    if (IsInitialized()) return noErr;
    const OSStatus result = Initialize();
    // Set only after success, so a unit whose Initialize failed still refuses to render and can be
    // initialized again.
    if (result == noErr) mInitialized.store(true, std::memory_order_relaxed);
    return result;
}

void AUBase::DoCleanup() {
    // Cleanup runs only for a unit that was initialized. Once the flag is cleared, the stream
    // formats and the frame limit can be changed again.
    if (!IsInitialized()) return;
    Cleanup();
    mInitialized.store(false, std::memory_order_relaxed);
}

// Events scheduled for the next render are dropped.
OSStatus AUBase::DoReset(AudioUnitScope inScope, AudioUnitElement inElement) {
    // Each pass takes up to the queue's capacity and discards it; the loop ends when a pass finds
    // nothing.
    while (mQueuedEvents.PopCall(ParameterEventQueue::kCapacity,
                                 [](const AudioUnitParameterEvent&) {}) > 0) {
    }
    return Reset(inScope, inElement);
}

// Gives a property's size and whether it can be set, and refuses wrong scopes. DispatchGetProperty
// and DispatchSetProperty both ask here first, so GetProperty and SetProperty lean on these
// checks. A property added to either needs a case here with the same size, and one marked writable
// needs a case in SetProperty.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, UInt32& outDataSize,
                                 Boolean& outWritable) {
    outWritable = false;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        requireGlobal(inScope);
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
        requireIO(inScope);
        // The element returned is not used; the lookup is made only as a check of the element
        // number.
        GetScope(inScope).SafeGetElement(inElement);
        outDataSize = sizeof(Float64);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        requireIO(inScope);
        GetScope(inScope).SafeGetElement(inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUScope& scope = GetScope(inScope);
        UInt32 count = 0;
        // Counts over all elements of the scope, in step with the loop in GetProperty that writes
        // the ids. One element with ten parameters gives 10 ids of 4 bytes, so 40 bytes.
        for (UInt32 i = 0; i < scope.GetNumberOfElements(); ++i)
            count += scope.GetElement(i)->GetNumberOfParameters();
        outDataSize = count * sizeof(AudioUnitParameterID);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        // The unit itself answers for every scope and id.
        outDataSize = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_ElementCount:
        // Called only because it throws for a scope the unit does not have.
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        return noErr;
    case kAudioUnitProperty_Latency:
        requireGlobal(inScope);
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        requireGlobal(inScope);
        // Null asks for the row count alone. A unit with no table reports the property as
        // unsupported, which also keeps GetProperty from copying out of a null table.
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0) return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        requireGlobal(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        // For this property and for the parameter info, the element argument carries the parameter
        // id. The null pointer asks whether there are strings without having them made.
        const OSStatus result = GetParameterValueStrings(inScope, inElement, nullptr);
        if (result != noErr) return result;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }
    case kAudioUnitProperty_TailTime:
        requireGlobal(inScope);
        // Without tail support the property does not exist for the host, whatever GetTailTime
        // would return.
        if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        GetInput(inElement);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Writes the value without knowing the size of the buffer. DispatchGetProperty has compared it
// with the size from GetPropertyInfo by then, so a direct caller must make sure of the room
// itself.
OSStatus AUBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, void* outData) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_SampleRate:
        writeValue(outData,
                   GetScope(inScope).GetIOElement(inElement)->GetStreamFormat().mSampleRate);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        writeValue(outData, GetScope(inScope).GetIOElement(inElement)->GetStreamFormat());
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUScope& scope = GetScope(inScope);
        auto* out = static_cast<UInt8*>(outData);
        // Ids start again at 0 for each element, so two elements of two parameters each are listed
        // as 0, 1, 0, 1.
        for (UInt32 e = 0; e < scope.GetNumberOfElements(); ++e) {
            const UInt32 count = scope.GetElement(e)->GetNumberOfParameters();
            for (AudioUnitParameterID id = 0; id < count; ++id) {
                writeValue(out, id);
                out += sizeof id;
            }
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        // The record starts cleared, so fields the unit leaves alone read as zero.
        std::memset(outData, 0, sizeof(AudioUnitParameterInfo));
        return GetParameterInfo(inScope, inElement, *static_cast<AudioUnitParameterInfo*>(outData));
    case kAudioUnitProperty_ElementCount:
        writeValue(outData, GetScope(inScope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency: writeValue(outData, GetLatency()); return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        std::memcpy(outData, table, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeValue(outData, mMaxFramesPerSlice);
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_TailTime: writeValue(outData, GetTailTime()); return noErr;
    default:
        // Write-only properties such as the render callback have no value to read.
        return kAudioUnitErr_InvalidProperty;
    }
}

// The size goes unnamed because DispatchSetProperty has already required it to equal the
// property's size.
OSStatus AUBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, const void* inData, UInt32) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: return RestoreState(readValue<CFPropertyListRef>(inData));
    case kAudioUnitProperty_SampleRate: {
        // Only the rate changes, but the whole format goes through SetStreamFormat, so a bad rate
        // or an initialized unit is refused just as for a full format.
        AudioStreamBasicDescription format =
            GetScope(inScope).GetIOElement(inElement)->GetStreamFormat();
        format.mSampleRate = readValue<Float64>(inData);
        return SetStreamFormat(inScope, inElement, format);
    }
    case kAudioUnitProperty_StreamFormat:
        return SetStreamFormat(inScope, inElement, readValue<AudioStreamBasicDescription>(inData));
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        const auto frames = readValue<UInt32>(inData);
        // Compared before the state is looked at, so a host may repeat the current limit while the
        // unit is initialized. A real change has to wait for DoCleanup.
        if (frames == mMaxFramesPerSlice) return noErr;
        if (IsInitialized()) return kAudioUnitErr_Initialized;
        mMaxFramesPerSlice = frames;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        GetInput(inElement)->SetInputCallback(readValue<AURenderCallbackStruct>(inData));
        return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// True when one row of the unit's table allows the count on this side. A negative entry allows any
// count. With the single row {2, 2}, 2 passes and 1 does not; with no rows nothing passes.
bool AUBase::AcceptsChannelCount(AudioUnitScope inScope, UInt32 channels) {
    const AUChannelInfo* table = nullptr;
    const UInt32 count = SupportedNumChannels(&table);
    for (UInt32 i = 0; i < count; ++i) {
        const SInt16 wanted =
            inScope == kAudioUnitScope_Input ? table[i].inChannels : table[i].outChannels;
        if (wanted < 0 || static_cast<UInt32>(wanted) == channels) return true;
    }
    return false;
}

// Only 32-bit native floats, one buffer per channel, at a positive finite
// rate, with a channel count the unit supports.
OSStatus AUBase::SetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                 const AudioStreamBasicDescription& inFormat) {
    AUIOElement* element = GetScope(inScope).GetIOElement(inElement);
    // A byte-for-byte match is a success even on an initialized unit, so a host can set the
    // current format again at any time.
    if (std::memcmp(&element->GetStreamFormat(), &inFormat, sizeof inFormat) == 0) return noErr;
    if (IsInitialized()) return kAudioUnitErr_PropertyNotWritable;
    // Both of these flags must be present, while one of the refused flags is enough to reject the
    // format.
    const AudioFormatFlags required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    const AudioFormatFlags refused = kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger;
    // Without interleaving, a frame in one buffer is a single sample, so the byte counts are 4
    // however many channels there are. The finite test is there for infinity, which would pass the
    // comparison with zero.
    const bool valid =
        inFormat.mFormatID == kAudioFormatLinearPCM &&
        (inFormat.mFormatFlags & required) == required && (inFormat.mFormatFlags & refused) == 0 &&
        inFormat.mBitsPerChannel == 32 && inFormat.mBytesPerFrame == sizeof(Float32) &&
        inFormat.mBytesPerPacket == sizeof(Float32) && inFormat.mFramesPerPacket == 1 &&
        std::isfinite(inFormat.mSampleRate) && inFormat.mSampleRate > 0.0 &&
        AcceptsChannelCount(inScope, inFormat.mChannelsPerFrame);
    if (!valid) return kAudioUnitErr_FormatNotSupported;
    element->SetStreamFormat(inFormat);
    return noErr;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize,
                                         Boolean& outWritable) {
    // Cleared before the virtual call, so an override that returns early leaves defined values
    // behind.
    outDataSize = 0;
    outWritable = false;
    return GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

// With no data pointer only the size is answered. A buffer smaller than the
// value is refused and nothing is written.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData,
                                     UInt32* ioDataSize) {
    if (ioDataSize == nullptr) return kAudio_ParamError;
    UInt32 size = 0;
    Boolean writable = false;
    // Asking for the info first checks the scope and gives the size the buffer is measured
    // against.
    OSStatus result = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    if (result != noErr) return result;
    if (outData == nullptr) {
        *ioDataSize = size;
        return noErr;
    }
    // A larger buffer is accepted. For a Float64 property read into 16 bytes, the size comes back
    // as 8.
    if (*ioDataSize < size) return kAudio_ParamError;
    result = GetProperty(inID, inScope, inElement, outData);
    if (result == noErr) *ioDataSize = size;
    return result;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData,
                                     UInt32 inDataSize) {
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus result = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    if (result != noErr) return result;
    if (!writable) return kAudioUnitErr_PropertyNotWritable;
    // Setting is stricter than getting: the size must match exactly, because SetProperty reads a
    // value of fixed type from the pointer.
    if (inData == nullptr || inDataSize != size) return kAudioUnitErr_InvalidPropertyValue;
    return SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue& outValue) {
    outValue = GetScope(inScope).SafeGetElement(inElement)->GetParameter(inID);
    return noErr;
}

// The value is stored at once and the last argument, the offset in the buffer, is not used.
// Changes that must fall on a certain frame go through ScheduleParameter.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue inValue, UInt32) {
    GetScope(inScope).SafeGetElement(inElement)->SetParameter(inID, inValue);
    return noErr;
}

// Every event is checked before any is kept. Within a render, on its thread,
// the events join that render; otherwise they are queued for the next one.
OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                   UInt32 inNumEvents) {
    if (inNumEvents == 0) return noErr;
    if (inParameterEvent == nullptr) return kAudio_ParamError;
    for (UInt32 i = 0; i < inNumEvents; ++i) {
        const AudioUnitParameterEvent& event = inParameterEvent[i];
        if (event.eventType != kParameterEvent_Immediate &&
            event.eventType != kParameterEvent_Ramped)
            return kAudio_ParamError;
        // This check is what lets the render code use GetElement without a null test when it
        // applies the event later.
        if (!GetScope(event.scope).SafeGetElement(event.element)->HasParameterID(event.parameter))
            return kAudioUnitErr_InvalidParameter;
    }
    // Between renders the stored id is the default one, which no running thread has, so the
    // comparison is then false for every caller.
    if (mRenderingThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        // Within the reserved capacity, so the insertion does not allocate.
        if (kMaxEventsPerRender - mParamEvents.size() < inNumEvents)
            return kAudioUnitErr_CannotDoInCurrentContext;
        // The room was measured for the whole call, so either all of its events are added or none.
        mParamEvents.insert(mParamEvents.end(), inParameterEvent, inParameterEvent + inNumEvents);
        return noErr;
    }
    if (!mQueuedEvents.Push(inParameterEvent, inNumEvents))
        return kAudioUnitErr_CannotDoInCurrentContext;
    return noErr;
}

// The base produces no sound; a derived unit fills the output here.
OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) {
    return noErr;
}

namespace {

// The frame at which an event begins to act. A ramp may have begun in an earlier buffer and then
// has a negative start: -64 counts as frame 0. An immediate event's offset is unsigned and needs
// no clipping.
UInt32 eventStart(const AudioUnitParameterEvent& e) {
    if (e.eventType == kParameterEvent_Immediate) return e.eventValues.immediate.bufferOffset;
    return e.eventValues.ramp.startBufferOffset > 0
               ? static_cast<UInt32>(e.eventValues.ramp.startBufferOffset)
               : 0;
}

// The frame after a ramp's last, clipped at 0.
UInt32 rampEnd(const AudioUnitParameterEvent& e) {
    // Added in 64 bits, since a signed start and an unsigned length would wrap in 32. A start of
    // -64 with 256 frames ends at 192; an end too large for 32 bits is held at the largest value.
    const SInt64 end =
        SInt64(e.eventValues.ramp.startBufferOffset) + e.eventValues.ramp.durationInFrames;
    return end > 0 ? static_cast<UInt32>(std::min<SInt64>(end, UINT32_MAX)) : 0;
}

// The ramp's value at a frame of the buffer, linear between its two ends.
AudioUnitParameterValue rampValueAt(const AudioUnitParameterEvent& e, UInt32 frame) {
    const auto& ramp = e.eventValues.ramp;
    // Handles a ramp of no length before the division below could meet a zero, and holds the end
    // value from the ramp's end onward.
    if (ramp.durationInFrames == 0 || frame >= rampEnd(e)) return ramp.endValue;
    // Uses the start as given, not clipped, so a ramp from an earlier buffer is picked up midway.
    // With start -64, length 256 and values from 0 to 1, frame 0 gives 64/256, so 0.25.
    const double t =
        (double(frame) - double(ramp.startBufferOffset)) / double(ramp.durationInFrames);
    return static_cast<AudioUnitParameterValue>(ramp.startValue +
                                                (ramp.endValue - ramp.startValue) * t);
}

}  // namespace

// Splits the buffer so that parameters are set only between calls of ProcessScheduledSlice. With
// 512 frames, an immediate event at 100 and a ramp from 200 lasting 100 frames, the slices begin
// at 0, 100, 200 and 300. A ramp is evaluated at the first frame of a slice.
OSStatus AUBase::ProcessForScheduledParams(UInt32 inFramesToProcess, void* inUserData) {
    // In start order, events of equal start in the order they came; sorted in
    // place, as the render thread must not allocate.
    for (std::size_t i = 1; i < mParamEvents.size(); ++i)
        for (std::size_t j = i;
             j > 0 && eventStart(mParamEvents[j]) < eventStart(mParamEvents[j - 1]); --j)
            std::swap(mParamEvents[j], mParamEvents[j - 1]);
    // Slice boundaries: every event start, and every ramp end, inside the buffer.
    auto nextCut = [&](UInt32 after) {
        // Looks for the nearest boundary strictly after the given frame and falls back to the
        // buffer's end. The strictness makes each slice of a non-empty buffer at least one frame
        // long, so the loop below always advances.
        UInt32 cut = inFramesToProcess;
        for (const AudioUnitParameterEvent& e : mParamEvents) {
            const UInt32 start = eventStart(e);
            if (start > after && start < cut) cut = start;
            if (e.eventType == kParameterEvent_Ramped) {
                const UInt32 end = rampEnd(e);
                if (end > after && end < cut) cut = end;
            }
        }
        return cut;
    };
    // Goes through all events begun so far, again for each slice, so a later start overrides an
    // earlier one. With a ramp over frames 0 to 200 and an immediate event at 100 on the same
    // parameter, the immediate value wins from frame 100 on, also at the cut at 200.
    auto applyAt = [&](UInt32 frame) {
        for (const AudioUnitParameterEvent& e : mParamEvents) {
            // Stopping here is right only because the list was sorted by start.
            if (eventStart(e) > frame) break;
            AUElement* element = GetScope(e.scope).GetElement(e.element);
            if (e.eventType == kParameterEvent_Immediate) {
                element->SetParameter(e.parameter, e.eventValues.immediate.value);
            } else {
                element->SetParameter(e.parameter, rampValueAt(e, frame));
            }
        }
    };

    OSStatus result = noErr;
    UInt32 start = 0;
    // The test comes last, so a call for zero frames still applies the events at frame 0 and makes
    // one empty slice.
    do {
        const UInt32 end = nextCut(start);
        applyAt(start);
        // The slice gets its first frame, its length and the length of the whole buffer.
        result = ProcessScheduledSlice(inUserData, start, end - start, inFramesToProcess);
        start = end;
    } while (result == noErr && start < inFramesToProcess);
    // Events that start at or past the buffer's end take effect for the next render.
    if (result == noErr) {
        for (const AudioUnitParameterEvent& e : mParamEvents)
            if (eventStart(e) >= inFramesToProcess)
                GetScope(e.scope).GetElement(e.element)->SetParameter(
                    e.parameter, e.eventType == kParameterEvent_Immediate
                                     ? e.eventValues.immediate.value
                                     : e.eventValues.ramp.startValue);
        // Emptied here so that ApplyRemainingEvents does not move a ramp still under way to its
        // end value. Such a ramp goes on in the next render only if the host schedules it again.
        // After a failed slice the events stay in the list for that method.
        mParamEvents.clear();
    }
    return result;
}

OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) { return noErr; }

// Checks the call, settles which buffers are written, gathers the events and then runs Render. The
// refusals come before the queue is touched, so a rejected call leaves the scheduled events for
// the next render.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags,
                          const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList* ioData) {
    if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
    if (inBusNumber >= mOutput.GetNumberOfElements()) return kAudioUnitErr_InvalidElement;
    // Buffers are planned for at most this many frames, so a longer request is refused, not split.
    if (inNumberFrames > mMaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
    if (ioActionFlags == nullptr || inTimeStamp == nullptr || ioData == nullptr)
        return kAudio_ParamError;
    AUOutputElement* output = GetOutput(inBusNumber);
    // Without interleaving there is one buffer per channel, so the two counts must agree.
    if (ioData->mNumberBuffers != output->NumberChannels()) return kAudio_ParamError;
    // Either the host provides every buffer, large enough, or none and the
    // unit's own are used.
    UInt32 provided = 0;
    for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
        if (ioData->mBuffers[i].mData == nullptr) continue;
        // The comparison is in bytes: 512 frames need 2048 in each buffer.
        if (ioData->mBuffers[i].mDataByteSize < bytesFor(inNumberFrames)) return kAudio_ParamError;
        ++provided;
    }
    if (provided == 0)
        output->UseOwnBuffer(*ioData, inNumberFrames);
    else if (provided != ioData->mNumberBuffers)
        return kAudio_ParamError;

    // The thread counts as rendering until the call ends, however it ends.
    class RenderingThreadScope {
    public:
        explicit RenderingThreadScope(AUBase& unit) : mUnit(unit) {
            // Lets ScheduleParameter recognize calls made from inside this render and add their
            // events to it directly.
            mUnit.mRenderingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~RenderingThreadScope() {
            // Clearing in the destructor also covers a Render that throws; its events would
            // otherwise reach the next render with offsets meant for this one.
            mUnit.mParamEvents.clear();
            mUnit.mRenderingThread.store(std::thread::id(), std::memory_order_relaxed);
        }
        RenderingThreadScope(const RenderingThreadScope&) = delete;
        RenderingThreadScope& operator=(const RenderingThreadScope&) = delete;

    private:
        AUBase& mUnit;
    } rendering(*this);
    // Must come after the scope above, whose destructor clears the list these events go into, and
    // before Render, which acts on them.
    TakeQueuedEvents();

    // Declared after the rendering scope and so destroyed before it. It also covers the parameter
    // arithmetic in ApplyRemainingEvents.
    FlushToZeroScope flushToZero;
    output->SetBufferList(ioData);
    const OSStatus result = Render(*ioActionFlags, *inTimeStamp, inNumberFrames);
    // The list belongs to the host and is lent for this call only, so the output element must not
    // keep pointing at it.
    output->SetBufferList(nullptr);
    ApplyRemainingEvents();
    return result;
}

// The calls queued since the last render join this one, in the order they
// came, as far as the render's events have room.
void AUBase::TakeQueuedEvents() {
    // The limit passed to PopCall below keeps this push within the reserved capacity, so it does
    // not allocate.
    auto keep = [this](const AudioUnitParameterEvent& e) { mParamEvents.push_back(e); };
    // The limit shrinks as the list fills. At zero nothing more is taken, and what is left waits
    // in the queue for a later render.
    while (mQueuedEvents.PopCall(kMaxEventsPerRender - static_cast<UInt32>(mParamEvents.size()),
                                 keep) > 0) {
    }
}

// Events a render did not slice at (a bypassed or failed render) still move
// their parameters, to where each event leaves them; none outlive the render.
void AUBase::ApplyRemainingEvents() {
    // Finds nothing to do after ProcessForScheduledParams has succeeded, since that has emptied
    // the list.
    for (const AudioUnitParameterEvent& e : mParamEvents)
        GetScope(e.scope).GetElement(e.element)->SetParameter(
            e.parameter, e.eventType == kParameterEvent_Immediate ? e.eventValues.immediate.value
                                                                  : e.eventValues.ramp.endValue);
    mParamEvents.clear();
}

// Packs the parameters and the unit's identity into a new dictionary. The caller receives the
// reference and must release it; on a failure nothing is written to the pointer.
OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    const AudioComponentDescription& desc = GetComponentDescription();

    // Each element is written as scope, element number and count, followed by an id and a value
    // for each parameter, all as 4-byte words. An element with ten parameters takes 12 + 10 * 8 =
    // 92 bytes. RestoreState reads the same layout, so the two must change together.
    std::vector<UInt8> blob;
    for (AudioUnitScope scopeID :
         {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const AUScope& scope = GetScope(scopeID);
        for (UInt32 e = 0; e < scope.GetNumberOfElements(); ++e) {
            const AUElement* element = scope.GetElement(e);
            const UInt32 count = element->GetNumberOfParameters();
            // Elements without parameters leave no record, so the blob of a unit without
            // parameters is empty.
            if (count == 0) continue;
            appendBigEndian(blob, scopeID);
            appendBigEndian(blob, e);
            appendBigEndian(blob, count);
            for (AudioUnitParameterID id = 0; id < count; ++id) {
                appendBigEndian(blob, id);
                const Float32 value = element->GetParameter(id);
                UInt32 bits;
                // Stores the float's bit pattern, so the value comes back exactly, with no
                // rounding through text.
                std::memcpy(&bits, &value, sizeof bits);
                appendBigEndian(blob, bits);
            }
        }
    }

    CFHolder dict(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks));
    // The holder keeps a pointer to const; the object itself was created mutable, so removing the
    // const is sound.
    auto* mutableDict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(dict.get()));
    const ClassInfoKeys& keys = classInfoKeys();
    setNumber(mutableDict, keys.version, 0);
    // The four-character codes are unsigned but stored as signed numbers. RestoreState makes the
    // same cast, so the comparison holds.
    setNumber(mutableDict, keys.type, static_cast<SInt32>(desc.componentType));
    setNumber(mutableDict, keys.subtype, static_cast<SInt32>(desc.componentSubType));
    setNumber(mutableDict, keys.manufacturer, static_cast<SInt32>(desc.componentManufacturer));
    CFHolder data(
        CFDataCreate(kCFAllocatorDefault, blob.data(), static_cast<CFIndex>(blob.size())));
    CFDictionarySetValue(mutableDict, keys.data, data.get());
    CFHolder name(
        CFStringCreateWithCString(kCFAllocatorDefault, "Untitled", kCFStringEncodingUTF8));
    CFDictionarySetValue(mutableDict, keys.name, name.get());
    // CFDictionarySetValue reports no failure, so the count is the check that all six keys went
    // in: version, type, subtype, manufacturer, data and name.
    if (CFDictionaryGetCount(mutableDict) != 6) return memFullErr;
    *outData = dict.release();
    return noErr;
}

// The whole blob is read before any value is set, so a damaged one changes
// nothing. Values for parameters the unit does not hold are skipped.
OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    // Null is tested first because CFGetTypeID cannot take it. The dictionary is only read here
    // and stays the caller's.
    if (inData == nullptr || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto dict = static_cast<CFDictionaryRef>(inData);
    const AudioComponentDescription& desc = GetComponentDescription();
    const ClassInfoKeys& keys = classInfoKeys();
    // Accepts only version 0, which SaveState writes, and only a state saved under the same three
    // component codes. The name is not looked at.
    if (!numberEquals(dict, keys.version, 0) ||
        !numberEquals(dict, keys.type, static_cast<SInt32>(desc.componentType)) ||
        !numberEquals(dict, keys.subtype, static_cast<SInt32>(desc.componentSubType)) ||
        !numberEquals(dict, keys.manufacturer, static_cast<SInt32>(desc.componentManufacturer)))
        return kAudioUnitErr_InvalidPropertyValue;
    const void* data = CFDictionaryGetValue(dict, keys.data);
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;

    struct Value {
        AudioUnitScope scope;
        AudioUnitElement element;
        AudioUnitParameterID id;
        Float32 value;
    };
    // Holds everything that was read until the end of the blob is reached, so an error halfway
    // returns with the parameters as they were.
    std::vector<Value> values;
    const UInt8* p = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    const UInt8* end = p + CFDataGetLength(static_cast<CFDataRef>(data));
    // An empty blob is valid and sets nothing. Otherwise the records must end exactly at the last
    // byte, since leftover bytes are read as the start of another record.
    while (p != end) {
        UInt32 scope, element, count;
        // The remaining bytes are divided by the 8 of a pair instead of multiplying the count,
        // which could wrap: 0x20000000 * 8 is 0 in 32 bits. The test also bounds how much a
        // damaged count can make the list grow.
        if (!readBigEndian(p, end, scope) || !readBigEndian(p, end, element) ||
            !readBigEndian(p, end, count) || UInt32(end - p) / 8 < count)
            return kAudioUnitErr_InvalidPropertyValue;
        for (UInt32 i = 0; i < count; ++i) {
            UInt32 id = 0, bits = 0;
            // The results need no test, because the count was checked against the remaining bytes
            // above.
            readBigEndian(p, end, id);
            readBigEndian(p, end, bits);
            Float32 value;
            std::memcpy(&value, &bits, sizeof value);
            values.push_back({scope, element, id, value});
        }
    }
    for (const Value& v : values) {
        // GetScope would throw for such a scope and leave the state half restored, so these values
        // are passed over first.
        if (v.scope > kAudioUnitScope_Output) continue;
        // Uses the lookup that gives null for an unknown element, which the next line tests, so a
        // state with more elements than this unit can still be loaded.
        AUElement* element = GetScope(v.scope).GetElement(v.element);
        if (element != nullptr && element->HasParameterID(v.id))
            element->SetParameter(v.id, v.value);
    }
    return noErr;
}

// The base describes no parameters, so a unit that has some must override this to make them known
// to hosts.
OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

Float64 AUBase::GetLatency() { return 0.0; }

Float64 AUBase::GetTailTime() { return 0.0; }

// False hides the tail time property, so an override of GetTailTime is seen by hosts only together
// with an override of this.
bool AUBase::SupportsTail() { return false; }

// Zero rows hide the property and make AcceptsChannelCount refuse every count. A unit that should
// accept a new stream format has to supply a table.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo**) { return 0; }

namespace {

// The handler of each selector, with the host-side call's arguments.
OSStatus initializeHandler(AUBase* unit) { return unit->DoInitialize(); }

OSStatus uninitializeHandler(AUBase* unit) {
    unit->DoCleanup();
    return noErr;
}

OSStatus getPropertyInfoHandler(AUBase* unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                AudioUnitElement element, UInt32* outDataSize,
                                Boolean* outWritable) {
    // Local values are passed down because the host may leave out either pointer. They are copied
    // out only on success.
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus result = unit->DispatchGetPropertyInfo(id, scope, element, size, writable);
    if (result == noErr) {
        if (outDataSize != nullptr) *outDataSize = size;
        if (outWritable != nullptr) *outWritable = writable;
    }
    return result;
}

OSStatus getPropertyHandler(AUBase* unit, AudioUnitPropertyID id, AudioUnitScope scope,
                            AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    return unit->DispatchGetProperty(id, scope, element, outData, ioDataSize);
}

OSStatus setPropertyHandler(AUBase* unit, AudioUnitPropertyID id, AudioUnitScope scope,
                            AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    return unit->DispatchSetProperty(id, scope, element, inData, inDataSize);
}

OSStatus getParameterHandler(AUBase* unit, AudioUnitParameterID id, AudioUnitScope scope,
                             AudioUnitElement element, AudioUnitParameterValue* outValue) {
    // Tested before the call, and the result is stored only on success, so a failed read leaves
    // the host's variable alone.
    if (outValue == nullptr) return kAudio_ParamError;
    AudioUnitParameterValue value = 0.0f;
    const OSStatus result = unit->GetParameter(id, scope, element, value);
    if (result == noErr) *outValue = value;
    return result;
}

OSStatus setParameterHandler(AUBase* unit, AudioUnitParameterID id, AudioUnitScope scope,
                             AudioUnitElement element, AudioUnitParameterValue value,
                             UInt32 bufferOffsetInFrames) {
    return unit->SetParameter(id, scope, element, value, bufferOffsetInFrames);
}

OSStatus resetHandler(AUBase* unit, AudioUnitScope scope, AudioUnitElement element) {
    return unit->DoReset(scope, element);
}

OSStatus scheduleParametersHandler(AUBase* unit, const AudioUnitParameterEvent* events,
                                   UInt32 count) {
    return unit->ScheduleParameter(events, count);
}

OSStatus renderHandler(AUBase* unit, AudioUnitRenderActionFlags* ioActionFlags,
                       const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                       AudioBufferList* ioData) {
    return unit->DoRender(ioActionFlags, inTimeStamp, inBusNumber, inNumberFrames, ioData);
}

// A handler as a method of the plug-in interface: self is the factory's
// record, whose object the handler runs on.
template <auto Handler>
struct PlugInMethod;

// Matches the handler's signature to recover its argument types, so that Call takes exactly those
// after self. A handler must therefore take the unit first and return an OSStatus.
template <class... Args, OSStatus (*Handler)(AUBase*, Args...)>
struct PlugInMethod<Handler> {
    static OSStatus Call(void* self, Args... args) {
        auto* unit = static_cast<AUBase*>(static_cast<ComponentPlugInRecord*>(self)->object);
        // A record without an object has nothing to run on, so the call is answered before a
        // handler can use the pointer.
        if (unit == nullptr) return badComponentInstance;
        // The lookups below report errors by throwing, and the host expects a status, so the
        // handler runs inside this wrapper.
        return CatchingStatus([&] { return Handler(unit, args...); });
    }
    // The host gets a generic function pointer and calls it with the arguments of the selector it
    // asked for. The compiler cannot check this, so each handler's parameters must follow that
    // selector's call exactly.
    static AudioComponentMethod Method() { return reinterpret_cast<AudioComponentMethod>(&Call); }
};

}  // namespace

// Gives the host a function for each selector. Null means the selector is not supported.
AudioComponentMethod AUBase::AudioComponentLookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect: return PlugInMethod<initializeHandler>::Method();
    case kAudioUnitUninitializeSelect: return PlugInMethod<uninitializeHandler>::Method();
    case kAudioUnitGetPropertyInfoSelect: return PlugInMethod<getPropertyInfoHandler>::Method();
    case kAudioUnitGetPropertySelect: return PlugInMethod<getPropertyHandler>::Method();
    case kAudioUnitSetPropertySelect: return PlugInMethod<setPropertyHandler>::Method();
    case kAudioUnitGetParameterSelect: return PlugInMethod<getParameterHandler>::Method();
    case kAudioUnitSetParameterSelect: return PlugInMethod<setParameterHandler>::Method();
    case kAudioUnitResetSelect: return PlugInMethod<resetHandler>::Method();
    case kAudioUnitScheduleParametersSelect:
        return PlugInMethod<scheduleParametersHandler>::Method();
    case kAudioUnitRenderSelect: return PlugInMethod<renderHandler>::Method();
    default: return nullptr;
    }
}

// The other route in, where the arguments come packed in one record. Each ComponentParameter call
// names the argument's position and the total number of arguments, and the total must be the same
// in all calls of a case: 5 for a render, 2 for a reset.
OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
    if (This == nullptr) return badComponentInstance;
    switch (params->what) {
    case kAudioUnitInitializeSelect: return initializeHandler(This);
    case kAudioUnitUninitializeSelect: return uninitializeHandler(This);
    case kAudioUnitGetPropertyInfoSelect:
        return getPropertyInfoHandler(This, ComponentParameter<AudioUnitPropertyID>(params, 0, 5),
                                      ComponentParameter<AudioUnitScope>(params, 1, 5),
                                      ComponentParameter<AudioUnitElement>(params, 2, 5),
                                      ComponentParameter<UInt32*>(params, 3, 5),
                                      ComponentParameter<Boolean*>(params, 4, 5));
    case kAudioUnitGetPropertySelect:
        return getPropertyHandler(This, ComponentParameter<AudioUnitPropertyID>(params, 0, 5),
                                  ComponentParameter<AudioUnitScope>(params, 1, 5),
                                  ComponentParameter<AudioUnitElement>(params, 2, 5),
                                  ComponentParameter<void*>(params, 3, 5),
                                  ComponentParameter<UInt32*>(params, 4, 5));
    case kAudioUnitSetPropertySelect:
        return setPropertyHandler(This, ComponentParameter<AudioUnitPropertyID>(params, 0, 5),
                                  ComponentParameter<AudioUnitScope>(params, 1, 5),
                                  ComponentParameter<AudioUnitElement>(params, 2, 5),
                                  ComponentParameter<const void*>(params, 3, 5),
                                  ComponentParameter<UInt32>(params, 4, 5));
    case kAudioUnitGetParameterSelect:
        return getParameterHandler(This, ComponentParameter<AudioUnitParameterID>(params, 0, 4),
                                   ComponentParameter<AudioUnitScope>(params, 1, 4),
                                   ComponentParameter<AudioUnitElement>(params, 2, 4),
                                   ComponentParameter<AudioUnitParameterValue*>(params, 3, 4));
    case kAudioUnitSetParameterSelect:
        return setParameterHandler(This, ComponentParameter<AudioUnitParameterID>(params, 0, 5),
                                   ComponentParameter<AudioUnitScope>(params, 1, 5),
                                   ComponentParameter<AudioUnitElement>(params, 2, 5),
                                   ComponentParameter<AudioUnitParameterValue>(params, 3, 5),
                                   ComponentParameter<UInt32>(params, 4, 5));
    case kAudioUnitResetSelect:
        return resetHandler(This, ComponentParameter<AudioUnitScope>(params, 0, 2),
                            ComponentParameter<AudioUnitElement>(params, 1, 2));
    case kAudioUnitScheduleParametersSelect:
        return scheduleParametersHandler(
            This, ComponentParameter<const AudioUnitParameterEvent*>(params, 0, 2),
            ComponentParameter<UInt32>(params, 1, 2));
    case kAudioUnitRenderSelect:
        return renderHandler(This, ComponentParameter<AudioUnitRenderActionFlags*>(params, 0, 5),
                             ComponentParameter<const AudioTimeStamp*>(params, 1, 5),
                             ComponentParameter<UInt32>(params, 2, 5),
                             ComponentParameter<UInt32>(params, 3, 5),
                             ComponentParameter<AudioBufferList*>(params, 4, 5));
    // Here the question is whether a selector is supported, and the selector is itself the only
    // argument. The list repeats the cases above, so a selector added there belongs here too.
    case kComponentCanDoSelect: {
        switch (ComponentParameter<SInt16>(params, 0, 1)) {
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitScheduleParametersSelect:
        case kAudioUnitRenderSelect: return 1;
        default: return ComponentBase::ComponentEntryDispatch(params, This);
        }
    }
    // Selectors not handled here go to the component base, with the same record.
    default: return ComponentBase::ComponentEntryDispatch(params, This);
    }
}
