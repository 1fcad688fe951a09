// The Audio Unit through the host-side calls only: property reads and
// writes with any id, scope, element and size (each with a buffer of exactly
// that size), class information built from any CoreFoundation values,
// parameter reads, writes and scheduled events, and renders with odd buffer
// lists and input callbacks that fail or hand back less than asked.
//
// Checked on every call: a refused write and every read leave the
// parameters, the class information, the stream formats, the bypass state
// and the slice size as they were; a parameter reads back the bits written;
// a restore sets exactly the values its blob holds; saved class information
// restores to itself; a render that succeeds leaves numbers under the
// ceiling in every output buffer (the input itself when bypassed).

#include <AudioUnit/AudioUnit.h>
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "TandrelVersion.h"
#include "tests/au/AuBundle.h"

namespace {

using tandrel::fuzz::sameBits;

// Parameter ids 0 to 9 are the ones the unit must accept in the global scope at element 0, and
// parameterAny fails on success for others or refusal of these. The count also sizes the arrays in
// Snapshot and blobValues, so it has to change together with the unit's parameter list.
constexpr UInt32 kParameterCount = 10;
// Upper bound for the slice sizes setPropertyAny offers at the property's own size. It keeps the
// maxFrames + 1 in renderAny far from wrapping.
constexpr UInt32 kLargestSlice = 4096;

// The function-local static loads and registers the component on the first call, and later
// sessions reuse it. The library is not closed again, because the registered entry point lies
// inside it. A failed load or lookup aborts instead of returning a component that cannot be
// opened.
Component tandrelComponent() {
    static const Component component = [] {
        void* library = dlopen(TANDREL_AU_BUNDLE "/Contents/MacOS/Tandrel", RTLD_NOW | RTLD_LOCAL);
        FUZZ_REQUIRE(library != nullptr);
        void* entry = dlsym(library, "TandrelEntry");
        FUZZ_REQUIRE(entry != nullptr);
        ComponentDescription d{Tandrel_COMP_TYPE, Tandrel_COMP_SUBTYPE, Tandrel_COMP_MANF, 0, 0};
        return RegisterComponent(&d, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr,
                                 nullptr, nullptr);
    }();
    return component;
}

// Owns one CoreFoundation object.
struct CFOwner {
    // Holds a reference the caller already owns, from a Create call or a property read. The
    // constructor does not retain, so the result of a CFDictionaryGetValue must not be put in
    // here.
    CFTypeRef object = nullptr;
    explicit CFOwner(CFTypeRef o = nullptr) : object(o) {}
    ~CFOwner() {
        // CFRelease does not accept null, and null does occur here: setPropertyAny starts with an
        // empty owner and anyClassInfo can return null.
        if (object != nullptr) CFRelease(object);
    }
    // A copy would release the same reference a second time.
    CFOwner(const CFOwner&) = delete;
    CFOwner& operator=(const CFOwner&) = delete;
};

// What the input callback does on its next call.
struct InputPlan {
    // Count must stay last, since renderAny draws from 0 to Count - 1. A new kind without its own
    // case in render acts like Fill, and one that may lead to a successful render must also be
    // added to the check after AudioUnitRender.
    enum Kind { Fill, Fail, FewerBuffers, NullData, ShortSize, OwnBuffers, Count };
    Kind kind = Fill;
    // renderAny gives both the length of the coming render before it starts. They must stay in
    // place until the output is checked, because OwnBuffers hands out pointers into them and the
    // bypass check compares against them.
    std::vector<float> left, right;  // what Fill and OwnBuffers hand over
    // Set to zero before a render; renderAny then requires that the unit pulled its input at most
    // once.
    UInt32 calls = 0;

    // The unit's input callback. refCon is the address of the session's plan, as setPropertyAny
    // registered it. Besides acting out the chosen kind, it checks the request itself: bus 0, two
    // buffers, and no more frames than renderAny prepared.
    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                           UInt32 bus, UInt32 frames, AudioBufferList* ioData) {
        auto& plan = *static_cast<InputPlan*>(refCon);
        ++plan.calls;
        FUZZ_REQUIRE(bus == 0 && ioData != nullptr && ioData->mNumberBuffers == 2);
        FUZZ_REQUIRE(plan.left.size() >= frames);
        switch (plan.kind) {
        case Fail: return kAudioUnitErr_NoConnection;
        // This kind and the next two report success, so the unit can learn that input is missing
        // only by looking at the buffer list again.
        case FewerBuffers: ioData->mNumberBuffers = 1; return noErr;
        case NullData: ioData->mBuffers[1].mData = nullptr; return noErr;
        case ShortSize:
            // One sample less than asked: for 64 frames the size becomes 252 bytes instead of 256.
            // With no frames the subtraction would wrap to a huge size, so the list stays as it is
            // and the render may succeed.
            if (frames > 0) ioData->mBuffers[0].mDataByteSize = (frames - 1) * sizeof(float);
            return noErr;
        case OwnBuffers:
            // The pointers are replaced and nothing is copied, so the unit has to read mData anew
            // after the callback. Samples taken from the buffers it offered would not be the
            // planned ones.
            ioData->mBuffers[0].mData = plan.left.data();
            ioData->mBuffers[1].mData = plan.right.data();
            return noErr;
        default:
            // With zero frames the body is skipped, so neither the offered pointers nor the empty
            // vectors' data reach the checks or memcpy.
            for (UInt32 c = 0; c < 2 && frames > 0; ++c) {
                FUZZ_REQUIRE(ioData->mBuffers[c].mData != nullptr &&
                             ioData->mBuffers[c].mDataByteSize >= frames * sizeof(float));
                std::memcpy(ioData->mBuffers[c].mData, (c == 0 ? plan.left : plan.right).data(),
                            frames * sizeof(float));
            }
            return noErr;
        }
    }
};

// The class information as comparable bytes: the four identity numbers, the
// blob and the name.
std::vector<std::uint8_t> describeClassInfo(CFPropertyListRef info) {
    // Borrows info and releases nothing of it. Saved state must always be complete, so a missing
    // key or a value of the wrong kind aborts here.
    FUZZ_REQUIRE(info != nullptr && CFGetTypeID(info) == CFDictionaryGetTypeID());
    const auto dict = static_cast<CFDictionaryRef>(info);
    std::vector<std::uint8_t> out;
    for (const char* key : {"version", "type", "subtype", "manufacturer"}) {
        CFOwner name(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
        const void* number = CFDictionaryGetValue(dict, name.object);
        SInt32 value = 0;
        // CFNumberGetValue returns false when the conversion loses something, so a number that
        // does not fit 32 bits fails too.
        FUZZ_REQUIRE(
            number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID() &&
            CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt32Type, &value));
        out.insert(out.end(), reinterpret_cast<std::uint8_t*>(&value),
                   reinterpret_cast<std::uint8_t*>(&value) + sizeof value);
    }
    const void* data = CFDictionaryGetValue(dict, CFSTR("data"));
    FUZZ_REQUIRE(data != nullptr && CFGetTypeID(data) == CFDataGetTypeID());
    const auto* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    out.insert(out.end(), bytes, bytes + CFDataGetLength(static_cast<CFDataRef>(data)));
    const void* name = CFDictionaryGetValue(dict, CFSTR("name"));
    // The name has to fit 256 bytes of UTF-8 with its terminator; CFStringGetCString reports
    // failure for a longer one.
    char text[256];
    FUZZ_REQUIRE(name != nullptr && CFGetTypeID(name) == CFStringGetTypeID() &&
                 CFStringGetCString(static_cast<CFStringRef>(name), text, sizeof text,
                                    kCFStringEncodingUTF8));
    out.insert(out.end(), text, text + std::strlen(text) + 1);
    return out;
}

// The parameter values a class information blob sets: the unit's global
// parameters are element 0 of scope 0. Empty when the blob is malformed.
std::optional<std::array<std::optional<float>, kParameterCount>> blobValues(
    const std::vector<std::uint8_t>& blob) {
    // Two levels of "no value": an inner empty entry means the blob does not mention that id, an
    // empty result means it cannot be parsed. The words 0, 0, 1, 3, 0x3F000000 are one section
    // with one entry and give values[3] = 0.5 and nothing else. An empty blob is well formed and
    // sets nothing.
    std::array<std::optional<float>, kParameterCount> values{};
    std::size_t at = 0;
    auto word = [&](UInt32& v) {
        // at never passes the end, so the subtraction cannot wrap.
        if (blob.size() - at < 4) return false;
        // Most significant byte first, the order appendWord writes. The casts come before the
        // shifts because a byte of 0x80 or more, promoted to int, would not fit when shifted by
        // 24.
        v = (UInt32(blob[at]) << 24) | (UInt32(blob[at + 1]) << 16) | (UInt32(blob[at + 2]) << 8) |
            UInt32(blob[at + 3]);
        at += 4;
        return true;
    };
    while (at != blob.size()) {
        UInt32 scope, element, count;
        // An entry takes 8 bytes. Dividing the remainder avoids count * 8, which wraps to 0 for a
        // count of 0x20000000. Once this holds, the reads in the loop below cannot fail, which is
        // why their results are ignored. One to eleven stray bytes at the end count as malformed.
        if (!word(scope) || !word(element) || !word(count) || (blob.size() - at) / 8 < count)
            return std::nullopt;
        for (UInt32 i = 0; i < count; ++i) {
            UInt32 id, bits;
            word(id);
            word(bits);
            // Entries for other scopes, elements or ids are read past without effect and do not
            // make the blob malformed. When an id occurs twice, the later entry wins.
            if (scope == kAudioUnitScope_Global && element == 0 && id < kParameterCount)
                values[id] = tandrel::fuzz::fromBits<float>(bits);
        }
    }
    return values;
}

// One open unit together with the plan its callback reads. It cannot be copied, since both copies
// would close the same unit and the unit holds the address of this very plan.
class Session {
public:
    Session() { FUZZ_REQUIRE(OpenAComponent(tandrelComponent(), &unit_) == noErr); }
    // Closing must succeed in whatever state the steps left the unit, initialized or not. The
    // destructor body runs before the members are destroyed, so the plan is still there while the
    // unit closes.
    ~Session() { FUZZ_REQUIRE(CloseComponent(unit_) == noErr); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    AudioUnit unit() const { return unit_; }
    InputPlan plan;

    // Everything a refused call must leave alone.
    struct Snapshot {
        std::array<float, kParameterCount> parameters;
        std::vector<std::uint8_t> classInfo;
        AudioStreamBasicDescription input, output;
        UInt32 bypass, maxFrames;
        bool operator==(const Snapshot& o) const {
            // Parameters and formats are compared as bits because the fuzzer writes any pattern: a
            // NaN would differ from itself under ==, and -0.0 would pass for 0.0.
            return std::memcmp(parameters.data(), o.parameters.data(), sizeof parameters) == 0 &&
                   classInfo == o.classInfo && sameBits(input, o.input) &&
                   sameBits(output, o.output) && bypass == o.bypass && maxFrames == o.maxFrames;
        }
    };

    std::array<float, kParameterCount> parameters() const {
        std::array<float, kParameterCount> values;
        // All ids must be readable at any time, whatever state the unit is in.
        for (UInt32 id = 0; id < kParameterCount; ++id)
            FUZZ_REQUIRE(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &values[id]) ==
                         noErr);
        return values;
    }

    std::vector<std::uint8_t> classInfo() const {
        CFPropertyListRef info = nullptr;
        UInt32 size = sizeof info;
        FUZZ_REQUIRE(AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo,
                                          kAudioUnitScope_Global, 0, &info, &size) == noErr);
        // The property read hands over a reference, released here once the content has been copied
        // into bytes.
        CFOwner owner(info);
        return describeClassInfo(info);
    }

    // Reads element 0 of a property whose value has the fixed layout T. The unit must succeed and
    // report exactly sizeof(T), so this suits only properties that are readable in every state of
    // the unit.
    template <class T>
    T property(AudioUnitPropertyID id, AudioUnitScope scope) const {
        T value{};
        UInt32 size = sizeof value;
        FUZZ_REQUIRE(AudioUnitGetProperty(unit_, id, scope, 0, &value, &size) == noErr &&
                     size == sizeof value);
        return value;
    }

    // The values must follow the member order of Snapshot. Taking a snapshot is itself a series of
    // reads on the unit, so a read that changed state would show up as a difference between two
    // snapshots.
    Snapshot snapshot() const {
        return {parameters(),
                classInfo(),
                property<AudioStreamBasicDescription>(kAudioUnitProperty_StreamFormat,
                                                      kAudioUnitScope_Input),
                property<AudioStreamBasicDescription>(kAudioUnitProperty_StreamFormat,
                                                      kAudioUnitScope_Output),
                property<UInt32>(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global),
                property<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global)};
    }

private:
    AudioUnit unit_ = nullptr;
};

AudioUnitPropertyID anyProperty(FuzzedDataProvider& in) {
    // Half of the draws come from this table, a quarter from ids 0 to 40 and a quarter from all
    // 32-bit values. A property added to the unit is reached far more often once it is listed
    // here.
    constexpr AudioUnitPropertyID kKnown[] = {kAudioUnitProperty_ClassInfo,
                                              kAudioUnitProperty_SampleRate,
                                              kAudioUnitProperty_ParameterList,
                                              kAudioUnitProperty_ParameterInfo,
                                              kAudioUnitProperty_StreamFormat,
                                              kAudioUnitProperty_ElementCount,
                                              kAudioUnitProperty_Latency,
                                              kAudioUnitProperty_SupportedNumChannels,
                                              kAudioUnitProperty_MaximumFramesPerSlice,
                                              kAudioUnitProperty_ParameterValueStrings,
                                              kAudioUnitProperty_TailTime,
                                              kAudioUnitProperty_BypassEffect,
                                              kAudioUnitProperty_LastRenderError,
                                              kAudioUnitProperty_SetRenderCallback,
                                              kAudioUnitProperty_InPlaceProcessing,
                                              kAudioUnitProperty_MakeConnection,
                                              kAudioUnitProperty_FastDispatch};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegral<AudioUnitPropertyID>();
    case 1: return in.ConsumeIntegralInRange<AudioUnitPropertyID>(0, 40);
    default: return kKnown[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKnown) - 1)];
    }
}

// One draw in eight may be any 32-bit scope; the others stay within 0 to 5.
AudioUnitScope anyScope(FuzzedDataProvider& in) {
    return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegral<AudioUnitScope>()
                                                : in.ConsumeIntegralInRange<AudioUnitScope>(0, 5);
}

AudioUnitElement anyElement(FuzzedDataProvider& in) {
    return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegral<AudioUnitElement>()
                                                : in.ConsumeIntegralInRange<AudioUnitElement>(0, 2);
}

UInt32 anySize(FuzzedDataProvider& in) {
    // Exact sizes that properties use, so that half of the calls have a good chance of getting
    // past a size check. Some entries coincide, for instance sizeof(void*) with 8 on a 64-bit
    // build.
    constexpr UInt32 kSizes[] = {0,
                                 1,
                                 4,
                                 8,
                                 sizeof(void*),
                                 sizeof(AURenderCallbackStruct),
                                 sizeof(AudioStreamBasicDescription),
                                 sizeof(AudioUnitParameterInfo),
                                 sizeof(AUChannelInfo)};
    return in.ConsumeBool()
               ? kSizes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSizes) - 1)]
               : in.ConsumeIntegralInRange<UInt32>(0, 512);
}

// Half of the values lie between 0 and 1; the other half are raw bit patterns, which include NaN,
// infinities and denormals.
float anyValue(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeProbability<float>()
                            : tandrel::fuzz::fromBits<float>(in.ConsumeIntegral<std::uint32_t>());
}

// Returns a reference the caller must release. usual is the value expected under the key; it may
// come back in another number type, so the unit meets the right number in a different
// representation as well as wrong numbers.
CFTypeRef anyNumber(FuzzedDataProvider& in, SInt32 usual) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return CFNumberCreate(nullptr, kCFNumberSInt32Type, &usual);
    case 1: {
        const SInt64 v = in.ConsumeBool() ? usual : in.ConsumeIntegral<SInt64>();
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    case 2: {
        // Float32 has 24 bits of precision, so a usual value above 2^24 may be rounded and no
        // longer equal the original.
        const Float32 v =
            in.ConsumeBool()
                ? static_cast<Float32>(usual)
                : tandrel::fuzz::fromBits<Float32>(in.ConsumeIntegral<std::uint32_t>());
        return CFNumberCreate(nullptr, kCFNumberFloat32Type, &v);
    }
    case 3: {
        const Float64 v =
            in.ConsumeBool()
                ? static_cast<Float64>(usual)
                : tandrel::fuzz::fromBits<Float64>(in.ConsumeIntegral<std::uint64_t>());
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    default: {
        const SInt32 v = in.ConsumeIntegral<SInt32>();
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    }
}

// Most significant byte first, matching the reader in blobValues: 0x01020304 becomes 01 02 03 04.
void appendWord(std::vector<std::uint8_t>& out, UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A parameter blob: mostly well formed sections for the scopes and elements
// a unit has, sometimes counts that do not match, sometimes any bytes.
std::vector<std::uint8_t> anyBlob(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 5) == 0)
        return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 128));
    std::vector<std::uint8_t> blob;
    const int sections = in.ConsumeIntegralInRange(0, 3);
    for (int s = 0; s < sections; ++s) {
        appendWord(blob, in.ConsumeBool() ? 0 : anyScope(in));
        appendWord(blob, in.ConsumeBool() ? 0 : anyElement(in));
        const UInt32 count = in.ConsumeIntegralInRange<UInt32>(0, 12);
        // One section in eight may announce a different number of entries than it holds. With
        // count 5 and 2 entries written, a reader wants 40 bytes and finds 16; if another section
        // follows, its words are taken for the missing entries.
        const UInt32 written =
            in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange<UInt32>(0, 12) : count;
        appendWord(blob, count);
        for (UInt32 i = 0; i < written; ++i) {
            // Ids reach 12 while the unit has 0 to 9, so unknown ids turn up in otherwise well
            // formed sections. Mixing the running index with drawn ids also produces duplicates.
            appendWord(blob, in.ConsumeBool() ? i : in.ConsumeIntegralInRange<UInt32>(0, 12));
            appendWord(blob, in.ConsumeIntegral<UInt32>());
        }
    }
    // One blob in eight is cut at an arbitrary byte, which may fall inside a word.
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        blob.resize(in.ConsumeIntegralInRange<std::size_t>(0, blob.size()));
    return blob;
}

// Class information from any CoreFoundation values: each key missing, of
// the right kind or another, with the unit's own value or any other.
CFTypeRef anyClassInfo(FuzzedDataProvider& in) {
    // Three draws in sixteen give no dictionary at all; the rest go on to build one. The caller
    // owns what is returned.
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return nullptr;
    case 1: return anyNumber(in, 0);
    case 2: return CFStringCreateWithCString(nullptr, "Untitled", kCFStringEncodingUTF8);
    default: break;
    }
    // With these callbacks the dictionary retains its contents and compares keys by equality, so a
    // lookup with CFSTR("data") finds a key made from a separate string.
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    FUZZ_REQUIRE(dict != nullptr);
    const std::pair<const char*, SInt32> identity[] = {{"version", 0},
                                                       {"type", Tandrel_COMP_TYPE},
                                                       {"subtype", Tandrel_COMP_SUBTYPE},
                                                       {"manufacturer", Tandrel_COMP_MANF}};
    auto set = [&](const char* key, CFTypeRef value) {
        CFOwner k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
        CFOwner v(value);
        CFDictionarySetValue(dict, k.object, v.object);
    };
    auto anyValueFor = [&](SInt32 usual) -> CFTypeRef {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: return nullptr;  // missing
        case 1: return CFStringCreateWithCString(nullptr, "0", kCFStringEncodingUTF8);
        case 2: {
            const std::vector<std::uint8_t> b = anyBlob(in);
            return CFDataCreate(nullptr, b.data(), static_cast<CFIndex>(b.size()));
        }
        case 3:
        case 4: return anyNumber(in, usual);
        // Half of the draws end here with the expected value, so that a fair share of dictionaries
        // carry all four identity numbers correctly at once.
        default: return CFNumberCreate(nullptr, kCFNumberSInt32Type, &usual);
        }
    };
    for (const auto& [key, usual] : identity) set(key, anyValueFor(usual));
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: break;
    case 1: set("data", anyNumber(in, 0)); break;
    case 2: set("data", CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8)); break;
    default: {
        const std::vector<std::uint8_t> b = anyBlob(in);
        set("data", CFDataCreate(nullptr, b.data(), static_cast<CFIndex>(b.size())));
    }
    }
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: break;
    case 1: set("name", anyNumber(in, 0)); break;
    default: {
        const std::string name = in.ConsumeRandomLengthString(32);
        set("name", CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    }
    }
    return dict;
}

// A refused restore changes nothing; an accepted one sets exactly the
// global values its blob holds.
void checkRestore(const Session& s, CFTypeRef info, OSStatus result,
                  const Session::Snapshot& before) {
    // before must have been taken just ahead of the restore, and info must still be alive, because
    // an accepted one is parsed again below.
    if (result != noErr) {
        FUZZ_REQUIRE(s.snapshot() == before);
        return;
    }
    // Success is legitimate only for a dictionary whose "data" is CFData and parses completely.
    // Accepting anything else is reported as a broken invariant.
    FUZZ_REQUIRE(info != nullptr && CFGetTypeID(info) == CFDictionaryGetTypeID());
    const void* data = CFDictionaryGetValue(static_cast<CFDictionaryRef>(info), CFSTR("data"));
    FUZZ_REQUIRE(data != nullptr && CFGetTypeID(data) == CFDataGetTypeID());
    const auto* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    const auto values = blobValues(
        std::vector<std::uint8_t>(bytes, bytes + CFDataGetLength(static_cast<CFDataRef>(data))));
    FUZZ_REQUIRE(values.has_value());
    // Starting from the old state means that parameters the blob does not mention are required to
    // stay unchanged.
    Session::Snapshot expected = before;
    // The condition asks whether the blob holds a value, not whether it is nonzero, so a stored
    // 0.0 is applied too.
    for (UInt32 id = 0; id < kParameterCount; ++id)
        if ((*values)[id]) expected.parameters[id] = *(*values)[id];
    Session::Snapshot after = s.snapshot();
    FUZZ_REQUIRE(std::memcmp(after.parameters.data(), expected.parameters.data(),
                             sizeof expected.parameters) == 0);
    // Class information contains the parameters and so may differ from before. Taking it from
    // after leaves the stream formats, bypass and slice size for the last comparison;
    // classInfoRoundTrip tests the class information itself.
    expected.classInfo = after.classInfo;  // holds the new values
    FUZZ_REQUIRE(after == expected);
}

void setPropertyAny(Session& s, FuzzedDataProvider& in) {
    const AudioUnitPropertyID id = anyProperty(in);
    const AudioUnitScope scope = anyScope(in);
    const AudioUnitElement element = anyElement(in);
    const UInt32 size = anySize(in);
    std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(size);
    // ConsumeBytes returns fewer bytes when the input runs out; the rest becomes zero.
    bytes.resize(size);
    // A separate block of exactly size bytes, since a vector may have spare capacity in which a
    // read past the end would go unnoticed by the sanitizer.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    if (size > 0) std::memcpy(data.get(), bytes.data(), size);

    // Where the value is a pointer or a slice size, the host hands over a
    // real object and a size it can serve.
    CFOwner info;
    // Only a value of pointer size gets a real object. At other sizes the bytes remain random, so
    // the unit must judge the size before it follows any pointer.
    if (id == kAudioUnitProperty_ClassInfo && size == sizeof(CFPropertyListRef)) {
        info.object = anyClassInfo(in);
        std::memcpy(data.get(), &info.object, sizeof info.object);
    } else if (id == kAudioUnitProperty_SetRenderCallback &&
               size == sizeof(AURenderCallbackStruct)) {
        // One in six clears the callback. Otherwise it points at this session's plan, which lives
        // as long as the unit.
        const AURenderCallbackStruct callback =
            in.ConsumeIntegralInRange(0, 5) == 0
                ? AURenderCallbackStruct{nullptr, nullptr}
                : AURenderCallbackStruct{&InputPlan::render, &s.plan};
        std::memcpy(data.get(), &callback, sizeof callback);
    } else if (id == kAudioUnitProperty_MaximumFramesPerSlice && size == sizeof(UInt32)) {
        // Zero is offered too, so a slice size without any frames is among the values the unit has
        // to accept or refuse.
        const UInt32 frames = in.ConsumeIntegralInRange<UInt32>(0, kLargestSlice);
        std::memcpy(data.get(), &frames, sizeof frames);
    } else if (id == kAudioUnitProperty_StreamFormat &&
               size == sizeof(AudioStreamBasicDescription) && in.ConsumeBool()) {
        // Half of the rates are ordinary positive numbers, the other half any bit pattern,
        // including NaN, infinities and negative rates.
        const Float64 rate =
            in.ConsumeBool()
                ? in.ConsumeFloatingPointInRange<Float64>(1.0, 400000.0)
                : tandrel::fuzz::fromBits<Float64>(in.ConsumeIntegral<std::uint64_t>());
        const AudioStreamBasicDescription f =
            tandrel::test::canonicalFormat(rate, in.ConsumeIntegralInRange<UInt32>(1, 3));
        std::memcpy(data.get(), &f, sizeof f);
    }

    const Session::Snapshot before = s.snapshot();
    // One write in sixteen passes null for the data while the size keeps its value.
    const bool withData = in.ConsumeIntegralInRange(0, 15) != 0;
    const OSStatus result =
        AudioUnitSetProperty(s.unit(), id, scope, element, withData ? data.get() : nullptr, size);
    // The object is known to be a real one only under these conditions, and only then can the
    // result be held against its blob. For other properties an accepted write may change the
    // snapshot, so just refusals are compared.
    if (id == kAudioUnitProperty_ClassInfo && size == sizeof(CFPropertyListRef) && withData &&
        scope == kAudioUnitScope_Global)
        checkRestore(s, info.object, result, before);
    else if (result != noErr)
        FUZZ_REQUIRE(s.snapshot() == before);
}

void getPropertyAny(Session& s, FuzzedDataProvider& in) {
    const AudioUnitPropertyID id = anyProperty(in);
    const AudioUnitScope scope = anyScope(in);
    const AudioUnitElement element = anyElement(in);
    const UInt32 size = anySize(in);
    const Session::Snapshot before = s.snapshot();

    if (in.ConsumeBool()) {
        // The two start values show whether the call wrote anything: neither is a plausible
        // answer, and a refused call must leave both in place.
        UInt32 infoSize = 0xdeadbeef;
        Boolean writable = 7;
        const bool sizeWanted = in.ConsumeBool(), writableWanted = in.ConsumeBool();
        const OSStatus result =
            AudioUnitGetPropertyInfo(s.unit(), id, scope, element, sizeWanted ? &infoSize : nullptr,
                                     writableWanted ? &writable : nullptr);
        if (result != noErr)
            FUZZ_REQUIRE(infoSize == 0xdeadbeef && writable == 7);
        else
            FUZZ_REQUIRE(writable == 7 || writable == 0 || writable == 1);
    } else {
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
        std::memset(data.get(), 0xA5, size);
        // Carries the room available into the call and the size used back out, which must not be
        // larger.
        UInt32 ioSize = size;
        // One call in eight passes no data pointer, which asks for the size alone; its result is
        // not examined beyond the snapshot.
        const bool withData = in.ConsumeIntegralInRange(0, 7) != 0;
        const OSStatus result = AudioUnitGetProperty(s.unit(), id, scope, element,
                                                     withData ? data.get() : nullptr, &ioSize);
        if (result == noErr && withData) {
            FUZZ_REQUIRE(ioSize <= size);
            // The objects the caller now owns.
            if (id == kAudioUnitProperty_ClassInfo) {
                CFPropertyListRef info;
                std::memcpy(&info, data.get(), sizeof info);
                CFOwner owner(info);
                // Class information read through any scope or element that the unit accepts must
                // equal what the snapshot read at the global one.
                FUZZ_REQUIRE(describeClassInfo(info) == before.classInfo);
            } else if (id == kAudioUnitProperty_ParameterValueStrings) {
                CFTypeRef strings;
                std::memcpy(&strings, data.get(), sizeof strings);
                // The list is taken into ownership just to release it, as otherwise each such read
                // would leak.
                CFOwner owner(strings);
            }
        }
    }
    FUZZ_REQUIRE(s.snapshot() == before);
}

void parameterAny(Session& s, FuzzedDataProvider& in) {
    const AudioUnitParameterID id =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<UInt32>(0, 11) : in.ConsumeIntegral<UInt32>();
    const AudioUnitScope scope = in.ConsumeBool() ? kAudioUnitScope_Global : anyScope(in);
    const AudioUnitElement element = in.ConsumeBool() ? 0 : anyElement(in);
    // The single rule for both directions: a read or write succeeds exactly when this is true. Ids
    // 10 and 11, which the small range above can draw, lie just beyond it.
    const bool held = id < kParameterCount && scope == kAudioUnitScope_Global && element == 0;
    Session::Snapshot before = s.snapshot();
    if (in.ConsumeBool()) {
        // A start value that a refused read must leave untouched.
        AudioUnitParameterValue value = -3.0f;
        const OSStatus result = AudioUnitGetParameter(s.unit(), id, scope, element, &value);
        FUZZ_REQUIRE((result == noErr) == held);
        FUZZ_REQUIRE(held ? sameBits(value, before.parameters[id]) : value == -3.0f);
        FUZZ_REQUIRE(s.snapshot() == before);
        return;
    }
    const float value = anyValue(in);
    // The last argument is the buffer offset, and any value is drawn. Whatever it is, the new
    // value must read back at once, bit for bit, so the unit may neither clamp it nor replace a
    // NaN.
    const OSStatus result =
        AudioUnitSetParameter(s.unit(), id, scope, element, value, in.ConsumeIntegral<UInt32>());
    FUZZ_REQUIRE((result == noErr) == held);
    if (held) {
        before.parameters[id] = value;
        AudioUnitParameterValue read = 0.0f;
        FUZZ_REQUIRE(AudioUnitGetParameter(s.unit(), id, scope, element, &read) == noErr &&
                     sameBits(read, value));
        Session::Snapshot after = s.snapshot();
        // The saved state changes along with the parameter, so it is taken over; the comparison
        // still covers the other nine parameters, the formats, bypass and slice size.
        before.classInfo = after.classInfo;
        FUZZ_REQUIRE(after == before);
    } else {
        FUZZ_REQUIRE(s.snapshot() == before);
    }
}

// Saved class information restores to itself: the same values, the same blob.
void classInfoRoundTrip(Session& s) {
    // Draws nothing from the input: what it tests is the state that earlier steps built up,
    // including parameters set to NaN or infinity.
    CFPropertyListRef info = nullptr;
    UInt32 size = sizeof info;
    FUZZ_REQUIRE(AudioUnitGetProperty(s.unit(), kAudioUnitProperty_ClassInfo,
                                      kAudioUnitScope_Global, 0, &info, &size) == noErr);
    CFOwner owner(info);
    const Session::Snapshot before = s.snapshot();
    // The property value is the reference itself, hence the address of info and the size of a
    // pointer. The owner above keeps the object alive for the comparison at the end.
    FUZZ_REQUIRE(AudioUnitSetProperty(s.unit(), kAudioUnitProperty_ClassInfo,
                                      kAudioUnitScope_Global, 0, &info, sizeof info) == noErr);
    FUZZ_REQUIRE(s.snapshot() == before);
    // The saved object must also come through the restore unmodified.
    FUZZ_REQUIRE(describeClassInfo(info) == before.classInfo);
}

void scheduleAny(Session& s, FuzzedDataProvider& in) {
    // The events live in this local vector, which is gone when the function returns, so the unit
    // needs its own copy of whatever it keeps for the next render.
    std::vector<AudioUnitParameterEvent> events(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (AudioUnitParameterEvent& e : events) {
        e.scope = in.ConsumeIntegralInRange(0, 7) == 0 ? anyScope(in) : kAudioUnitScope_Global;
        e.element = in.ConsumeIntegralInRange(0, 7) == 0 ? anyElement(in) : 0;
        e.parameter = in.ConsumeIntegralInRange<UInt32>(0, 10);
        // Immediate is 1 and ramped is 2, so 0 and 3 are event types the unit does not know. They
        // are filled in like immediate ones.
        e.eventType = in.ConsumeIntegralInRange<UInt32>(0, 3);
        if (e.eventType == kParameterEvent_Ramped) {
            // Ramps may begin up to 64 frames before the slice and, like the other offsets, reach
            // 1200, the most frames renderAny asks for. They can therefore start before, inside or
            // after a render, and a duration of zero is possible.
            e.eventValues.ramp.startBufferOffset = in.ConsumeIntegralInRange<SInt32>(-64, 1200);
            e.eventValues.ramp.durationInFrames = in.ConsumeIntegralInRange<UInt32>(0, 1200);
            e.eventValues.ramp.startValue = anyValue(in);
            e.eventValues.ramp.endValue = anyValue(in);
        } else {
            e.eventValues.immediate.bufferOffset = in.ConsumeIntegralInRange<UInt32>(0, 1200);
            e.eventValues.immediate.value = anyValue(in);
        }
    }
    const Session::Snapshot before = s.snapshot();
    const OSStatus result = AudioUnitScheduleParameters(
        s.unit(), events.empty() ? nullptr : events.data(), static_cast<UInt32>(events.size()));
    // Events wait for the next render.
    FUZZ_REQUIRE(s.snapshot() == before);
    (void)result;
}

// A host's buffer list of exactly the size its buffer count needs.
class BufferList {
public:
    // AudioBufferList declares a single buffer, so a longer list needs its own storage. Allocating
    // AudioBuffer elements gives the right alignment, and the extra element makes room for the
    // header in front of mBuffers, which the static_assert confirms. The entries are uninitialized
    // until renderAny fills them.
    explicit BufferList(UInt32 buffers)
        : storage_(new AudioBuffer[buffers + 1]),
          list_(reinterpret_cast<AudioBufferList*>(storage_.get())) {
        static_assert(offsetof(AudioBufferList, mBuffers) <= sizeof(AudioBuffer));
        list_->mNumberBuffers = buffers;
    }
    AudioBufferList* get() { return list_; }

private:
    // Must be declared before list_, which is initialized from it.
    std::unique_ptr<AudioBuffer[]> storage_;
    AudioBufferList* list_;
};

void renderAny(Session& s, FuzzedDataProvider& in) {
    const UInt32 maxFrames =
        s.property<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global);
    UInt32 frames = 0;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: frames = 1; break;
    case 1: frames = in.ConsumeIntegralInRange<UInt32>(0, 16); break;
    default: frames = in.ConsumeIntegralInRange<UInt32>(0, 1200); break;
    }
    // With a slice size of 512, a draw of 1200 becomes 513.
    if (frames > maxFrames + 1) frames = maxFrames + 1;  // one past the limit is refused

    // The input the callback hands over: raw samples first, then a signal.
    s.plan.kind =
        static_cast<InputPlan::Kind>(in.ConsumeIntegralInRange<int>(0, InputPlan::Count - 1));
    // The input has exactly the length of the render, which the size check in InputPlan::render
    // relies on.
    s.plan.left.assign(frames, 0.0f);
    s.plan.right.assign(frames, 0.0f);
    // At most 32 frames take their samples straight from the input, where NaN and infinity occur.
    // The rest is generated from one seed, so a long render uses up little fuzz data.
    const std::size_t raw = in.ConsumeIntegralInRange<std::size_t>(0, 32);
    const double gain = in.ConsumeFloatingPointInRange<double>(0.0, 4.0);
    std::uint32_t x = in.ConsumeIntegral<std::uint32_t>();
    for (UInt32 i = 0; i < frames; ++i) {
        if (i < raw) {
            s.plan.left[i] = anyValue(in);
            s.plan.right[i] = anyValue(in);
            continue;
        }
        // A linear congruential step whose unsigned arithmetic wraps by design. The upper 24 bits
        // are mapped to -1 up to just under 1: x >> 8 of 0 gives -1, 8388608 gives 0. With a gain
        // of up to 4 the input can go well past the output ceiling.
        x = x * 1664525u + 1013904223u;
        s.plan.left[i] = static_cast<float>(gain * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
        x = x * 1664525u + 1013904223u;
        s.plan.right[i] =
            static_cast<float>(gain * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
    }

    // Three lists in four have the two buffers a stereo render needs; the others have 0 to 3.
    const UInt32 buffers =
        in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange<UInt32>(0, 3) : 2;
    BufferList list(buffers);
    // Owns the sample memory the list points into, so it has to outlive the checks at the end.
    std::vector<std::unique_ptr<float[]>> storage;
    // In one render out of four all the buffers are null, which leaves it to the unit to supply
    // the memory.
    const bool hostBuffers = in.ConsumeIntegralInRange(0, 3) != 0;
    for (UInt32 b = 0; b < buffers; ++b) {
        AudioBuffer& buffer = list.get()->mBuffers[b];
        buffer.mNumberChannels = 1;
        UInt32 length = frames;
        switch (hostBuffers ? in.ConsumeIntegralInRange(0, 9) : 0) {
        case 0:
            // The size still claims room for all frames, so a unit that looked at the size alone
            // would write through null.
            buffer.mData = nullptr;
            buffer.mDataByteSize = frames * 4;
            continue;
        // Too short for the render. Should the unit report success and leave this buffer in place,
        // the check at the end would read past its block. The guard avoids frames - 1 wrapping
        // when there are no frames.
        case 1: length = frames > 0 ? in.ConsumeIntegralInRange<UInt32>(0, frames - 1) : 0; break;
        case 2: length = frames + in.ConsumeIntegralInRange<UInt32>(1, 8); break;
        default: break;
        }
        storage.emplace_back(new float[length]);
        buffer.mData = storage.back().get();
        buffer.mDataByteSize = length * 4;
    }

    // Read before the render, as it decides which rule the output is held to.
    const bool bypassed =
        s.property<UInt32>(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global) != 0;
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    const UInt32 bus = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegral<UInt32>() : 0;
    // Values 1, 2 and 3 each turn one argument into null, so at most one is missing at a time; the
    // other thirteen draws pass all of them.
    const int nulls = in.ConsumeIntegralInRange(0, 15);
    s.plan.calls = 0;
    const OSStatus result =
        AudioUnitRender(s.unit(), nulls == 1 ? nullptr : &flags, nulls == 2 ? nullptr : &time, bus,
                        frames, nulls == 3 ? nullptr : list.get());
    // Stands before the status check so that it applies to failed renders as well.
    FUZZ_REQUIRE(s.plan.calls <= 1);
    // A refusal is accepted for whatever reason; the conditions below apply to success alone.
    if (result != noErr) return;
    // Input that is missing or short is refused; no frames cannot be short.
    FUZZ_REQUIRE(s.plan.kind == InputPlan::Fill || s.plan.kind == InputPlan::OwnBuffers ||
                 (s.plan.kind == InputPlan::ShortSize && frames == 0));
    FUZZ_REQUIRE(list.get()->mNumberBuffers == 2);
    for (UInt32 c = 0; c < 2; ++c) {
        // The pointer is fetched from the list after the render, since the unit may have put its
        // own memory there.
        const auto* out = static_cast<const float*>(list.get()->mBuffers[c].mData);
        FUZZ_REQUIRE(out != nullptr);
        const std::vector<float>& input = c == 0 ? s.plan.left : s.plan.right;
        for (UInt32 i = 0; i < frames; ++i) {
            // Bypassed output is compared by bits because the raw samples can be NaN. Otherwise
            // even NaN or infinite input must come out finite and within the ceiling.
            if (bypassed)
                FUZZ_REQUIRE(sameBits(out[i], input[i]));
            else
                FUZZ_REQUIRE(tandrel::fuzz::isAudibleOutput(out[i]));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Restarts the C library's generator from the input, so whatever calls rand in this process
    // repeats its sequence when the same input is run again.
    std::srand(in.ConsumeIntegralInRange<unsigned>(0, 3));
    // A fresh unit for each input, so a finding does not depend on inputs that ran earlier. Only
    // the component registration is shared.
    Session s;
    // Stops after 32 steps or when the data is used up. A step that runs out midway still
    // completes, because the provider then returns the lowest value of the requested range.
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: setPropertyAny(s, in); break;
        case 1: getPropertyAny(s, in); break;
        case 2: parameterAny(s, in); break;
        case 3: classInfoRoundTrip(s); break;
        case 4: scheduleAny(s, in); break;
        case 5: {
            const Session::Snapshot before = s.snapshot();
            // Both calls can come in any order and repeatedly, and their status is ignored. Either
            // way the visible state must not change.
            const OSStatus r =
                in.ConsumeBool() ? AudioUnitInitialize(s.unit()) : AudioUnitUninitialize(s.unit());
            (void)r;
            FUZZ_REQUIRE(s.snapshot() == before);
            break;
        }
        case 6: {
            const Session::Snapshot before = s.snapshot();
            AudioUnitReset(s.unit(), anyScope(in), anyElement(in));
            FUZZ_REQUIRE(s.snapshot() == before);
            break;
        }
        // Draws 7 to 9 render, so rendering is three times as likely as any other step.
        default: renderAny(s, in); break;
        }
    }
    return 0;
}
