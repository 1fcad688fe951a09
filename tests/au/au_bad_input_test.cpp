// Bad input from a host, as a table: each call gets the documented result
// code, writes nothing it should not, and the unit renders correctly after.

#include <cmath>
#include <functional>
#include <limits>

#include "AuHost.h"

namespace tandrel::test {
namespace {

// The host's view of one bad call: it may touch the unit and the source.
struct BadCall {
    // The test's printer and the suite's name generator both use this text. The generator turns
    // each character that is not a letter or digit into an underscore, so two rows whose names
    // differ in punctuation alone would clash.
    const char* name;
    bool initialized;  // whether the unit is initialised when the call is made
    // The helpers and some rows return 1 or 2 when a side condition fails. Neither is an expected
    // code in this table, so such a row fails its comparison.
    OSStatus expected;
    // The call may leave the callback or the source's position changed; the test reconnects the
    // source and reads its position again afterwards.
    std::function<OSStatus(AudioUnit, SignalSource&)> call;
};

// A property buffer with guard bytes after the size the call is given.
struct Guarded {
    // The size a row passes has to stay below 128, or no guard bytes remain after it and an
    // overrun would leave the array itself.
    unsigned char bytes[128];
    // The fill is not zero, so a stray write of zeros shows up as well.
    Guarded() { std::memset(bytes, 0x5A, sizeof bytes); }
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != 0x5A) return false;
        return true;
    }
};

// Asks for a property with the given size and passes the unit's status on. When the call is
// refused, the whole buffer must still hold the fill, including the part within the size, and the
// size must come back unchanged; otherwise the result is 1.
OSStatus getInto(AudioUnit u, AudioUnitPropertyID id, AudioUnitScope scope,
                 AudioUnitElement element, UInt32 size) {
    Guarded g;
    // The call takes the size by pointer and may rewrite it, so a copy is passed and compared with
    // the row's own value.
    UInt32 io = size;
    const OSStatus result = AudioUnitGetProperty(u, id, scope, element, g.bytes, &io);
    if (result != noErr && (!g.untouched() || io != size)) return 1;  // wrote despite refusing
    return result;
}

// Sets element 0 of a scope. The size follows from the type unless a row overrides it, so a row
// can give a wrong size either by its choice of type, as UInt64 gives 8, or by stating one, such
// as 36 for a 40-byte stream format.
template <class T>
OSStatus setValue(AudioUnit u, AudioUnitPropertyID id, AudioUnitScope scope, const T& value,
                  UInt32 size = sizeof(T)) {
    return AudioUnitSetProperty(u, id, scope, 0, &value, size);
}

// Starts from the canonical 44100 Hz format and applies one row's change, so a refusal can be put
// down to that change alone.
AudioStreamBasicDescription formatWith(std::function<void(AudioStreamBasicDescription&)> change) {
    AudioStreamBasicDescription f = canonicalFormat(44100.0);
    change(f);
    return f;
}

// Renders 64 frames into a list the row has laid out.
OSStatus renderList(AudioUnit u, AudioBufferList* list, UInt32 frames = 64) {
    AudioUnitRenderActionFlags flags = 0;
    // The stamp is zeroed, so none of its fields is flagged as valid; the rows that use it need a
    // pointer that is not null.
    AudioTimeStamp time{};
    return AudioUnitRender(u, &flags, &time, 0, frames, list);
}

// Output space shared by the render rows, whose contents are not looked at afterwards. With 256
// floats each they cover the 64 frames most rows ask for; the overflow row asks for far more and
// relies on being refused before anything is written.
float gLeft[256], gRight[256], gThird[256];

// Each row runs against a new unit and a new source, so the order of rows does not matter and no
// row can depend on what another one did.
const BadCall kBadCalls[] = {
    // Unknown properties, scopes and elements.
    {"get unknown property", false, kAudioUnitErr_InvalidProperty,
     [](AudioUnit u, SignalSource&) { return getInto(u, 9999, kAudioUnitScope_Global, 0, 64); }},
    {"info of unknown property", false, kAudioUnitErr_InvalidProperty,
     [](AudioUnit u, SignalSource&) {
         // Both outputs start at values that would be an odd answer, and the row returns 1 if the
         // refused call changed either of them.
         UInt32 size = 77;
         Boolean w = 3;
         const OSStatus r = AudioUnitGetPropertyInfo(u, 9999, kAudioUnitScope_Global, 0, &size, &w);
         return size == 77 && w == 3 ? r : 1;
     }},
    {"set unknown property", false, kAudioUnitErr_InvalidProperty,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, 9999, kAudioUnitScope_Global, UInt32(1));
     }},
    {"make connection is not offered", false, kAudioUnitErr_InvalidProperty,
     [](AudioUnit u, SignalSource&) {
         // Scopes given as plain numbers are 0 for global, 1 for input and 2 for output.
         return getInto(u, kAudioUnitProperty_MakeConnection, 1, 0, 64);
     }},
    {"stream format in an unknown scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) {
         // The size of 40 is right for a stream format, so the scope is the one thing wrong with
         // the call.
         return getInto(u, kAudioUnitProperty_StreamFormat, 7, 0, 40);
     }},
    {"stream format in the global scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) {
         return getInto(u, kAudioUnitProperty_StreamFormat, 0, 0, 40);
     }},
    {"stream format of input element 1", false, kAudioUnitErr_InvalidElement,
     [](AudioUnit u, SignalSource&) {
         // The input scope does carry a stream format, so it is element 1 that has to be refused,
         // and with a different code from a bad scope.
         return getInto(u, kAudioUnitProperty_StreamFormat, 1, 1, 40);
     }},
    {"sample rate of output element 5", false, kAudioUnitErr_InvalidElement,
     [](AudioUnit u, SignalSource&) { return getInto(u, kAudioUnitProperty_SampleRate, 2, 5, 8); }},
    {"class information in the input scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) { return getInto(u, kAudioUnitProperty_ClassInfo, 1, 0, 8); }},
    {"latency in the output scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) { return getInto(u, kAudioUnitProperty_Latency, 2, 0, 8); }},
    {"element count of an unknown scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) {
         return getInto(u, kAudioUnitProperty_ElementCount, 9, 0, 4);
     }},
    {"render callback on the output scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource& s) {
         // The callback is a working one, so the refusal comes from the output scope and not from
         // the value.
         const AURenderCallbackStruct cb{&SignalSource::render, &s};
         return setValue(u, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Output, cb);
     }},
    {"render callback is write-only", false, kAudioUnitErr_InvalidProperty,
     [](AudioUnit u, SignalSource&) {
         // Scope and size are those the property takes when it is set, which leaves reading it as
         // the reason for the refusal.
         return getInto(u, kAudioUnitProperty_SetRenderCallback, 1, 0,
                        sizeof(AURenderCallbackStruct));
     }},

    // Null or short data pointers and wrong sizes.
    {"get without a size pointer", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         // There is no size to compare here, so the marker value alone shows that nothing was
         // written.
         Float64 latency = -1.0;
         const OSStatus r =
             AudioUnitGetProperty(u, kAudioUnitProperty_Latency, 0, 0, &latency, nullptr);
         return latency == -1.0 ? r : 1;
     }},
    {"latency into 4 bytes", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) { return getInto(u, kAudioUnitProperty_Latency, 0, 0, 4); }},
    {"stream format into 39 bytes", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         // One byte short of the 40 that a stream format takes; a partial copy would disturb the
         // fill and turn the result into 1.
         return getInto(u, kAudioUnitProperty_StreamFormat, 2, 0, 39);
     }},
    {"parameter record into a short buffer", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         // For this property the element is the parameter's id, so 3 is valid and the missing byte
         // is what gets refused.
         return getInto(u, kAudioUnitProperty_ParameterInfo, 0, 3,
                        sizeof(AudioUnitParameterInfo) - 1);
     }},
    {"parameter list into 39 bytes", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         // Ten ids of 4 bytes make 40, so 39 cuts into the last one.
         return getInto(u, kAudioUnitProperty_ParameterList, 0, 0, 39);
     }},
    {"class information into 0 bytes", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) { return getInto(u, kAudioUnitProperty_ClassInfo, 0, 0, 0); }},
    {"set stream format from null", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         // The size is correct, so the null pointer has to be noticed separately from the size
         // check.
         return AudioUnitSetProperty(u, kAudioUnitProperty_StreamFormat, 1, 0, nullptr, 40);
     }},
    {"set stream format of 36 bytes", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         // The value behind the pointer is a whole format of 40 bytes; just the stated size is
         // short.
         return setValue(u, kAudioUnitProperty_StreamFormat, 1, canonicalFormat(48000.0), 36);
     }},
    {"set maximum frames of 8 bytes", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         // The number is reasonable but its type makes the size 8, where the property takes a
         // 4-byte UInt32.
         return setValue(u, kAudioUnitProperty_MaximumFramesPerSlice, 0, UInt64(512));
     }},
    {"set bypass of 2 bytes", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_BypassEffect, 0, UInt16(1));
     }},
    {"set render callback from null", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         return AudioUnitSetProperty(u, kAudioUnitProperty_SetRenderCallback, 1, 0, nullptr,
                                     sizeof(AURenderCallbackStruct));
     }},
    {"set latency", false, kAudioUnitErr_PropertyNotWritable,
     [](AudioUnit u, SignalSource&) {
         // Type, size and scope all fit, so the code says that the property cannot be written, not
         // that the value is bad.
         return setValue(u, kAudioUnitProperty_Latency, 0, Float64(1.0));
     }},
    {"set class information from a null object", false, kAudioUnitErr_InvalidPropertyValue,
     [](AudioUnit u, SignalSource&) {
         // The property's value is itself an object reference. The data pointer passed is
         // therefore valid and the null is one level further in, where a check of the pointer
         // alone would miss it.
         return setValue(u, kAudioUnitProperty_ClassInfo, 0,
                         static_cast<CFPropertyListRef>(nullptr));
     }},

    // Formats the unit refuses.
    {"mono input", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_StreamFormat, 1, canonicalFormat(44100.0, 1));
     }},
    {"three output channels", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_StreamFormat, 2, canonicalFormat(44100.0, 3));
     }},
    {"interleaved samples", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_StreamFormat, 1, formatWith([](auto& f) {
                             f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
                             // Without the non-interleaved flag a frame holds both channels, two
                             // 4-byte floats, hence 8 bytes. The description agrees with itself,
                             // so interleaving is the reason for the refusal.
                             f.mBytesPerFrame = f.mBytesPerPacket = 8;
                         }));
     }},
    {"16-bit integers", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_StreamFormat, 2, formatWith([](auto& f) {
                             // The flags, the 16 bits and the 2 bytes per frame agree with each
                             // other, one channel to a buffer, so the sample type is refused and
                             // not a contradiction between fields.
                             f.mFormatFlags = kAudioFormatFlagIsSignedInteger |
                                              kAudioFormatFlagIsPacked |
                                              kAudioFormatFlagIsNonInterleaved;
                             f.mBitsPerChannel = 16;
                             f.mBytesPerFrame = f.mBytesPerPacket = 2;
                         }));
     }},
    {"not linear PCM", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         // Only the format id changes; the fields for sizes and flags stay as they were.
         return setValue(u, kAudioUnitProperty_StreamFormat, 2,
                         formatWith([](auto& f) { f.mFormatID = 0x61616320; }));
     }},
    {"sample rate 0", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_SampleRate, 2, Float64(0.0));
     }},
    {"sample rate NaN", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         // NaN makes every ordered comparison false, so a test such as rate <= 0 would let it
         // through.
         return setValue(u, kAudioUnitProperty_SampleRate, 1,
                         std::numeric_limits<Float64>::quiet_NaN());
     }},
    {"negative sample rate", false, kAudioUnitErr_FormatNotSupported,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_SampleRate, 2, Float64(-48000.0));
     }},
    {"format change while initialised", true, kAudioUnitErr_PropertyNotWritable,
     [](AudioUnit u, SignalSource&) {
         // Here the unit's state is what is wrong. The code differs from the one for maximum
         // frames in the next row, which is refused for the same state.
         return setValue(u, kAudioUnitProperty_StreamFormat, 2, canonicalFormat(96000.0));
     }},
    {"maximum frames while initialised", true, kAudioUnitErr_Initialized,
     [](AudioUnit u, SignalSource&) {
         return setValue(u, kAudioUnitProperty_MaximumFramesPerSlice, 0, UInt32(4096));
     }},

    // Parameter ids of 10 and above, and other bad parameter calls.
    {"get parameter 10", false, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         // A marker no parameter of the unit starts with; the row returns 1 if a refused read
         // overwrites it.
         AudioUnitParameterValue v = -3.0f;
         const OSStatus r = AudioUnitGetParameter(u, 10, kAudioUnitScope_Global, 0, &v);
         return v == -3.0f ? r : 1;
     }},
    {"get parameter 0xFFFFFFFF", true, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         AudioUnitParameterValue v;
         return AudioUnitGetParameter(u, 0xFFFFFFFF, kAudioUnitScope_Global, 0, &v);
     }},
    {"set parameter 10", true, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         // 0.9 differs from the defaults of 0.5 and 1.0, so a write that lands on a real parameter
         // is caught when the test reads all ten back.
         return AudioUnitSetParameter(u, 10, kAudioUnitScope_Global, 0, 0.9f, 0);
     }},
    {"set parameter 1000000", false, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         return AudioUnitSetParameter(u, 1000000, kAudioUnitScope_Global, 0, 0.9f, 0);
     }},
    {"get parameter into null", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         return AudioUnitGetParameter(u, 0, kAudioUnitScope_Global, 0, nullptr);
     }},
    {"parameter of the input scope", false, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         return AudioUnitSetParameter(u, 0, kAudioUnitScope_Input, 0, 0.9f, 0);
     }},
    {"parameter of an unknown scope", false, kAudioUnitErr_InvalidScope,
     [](AudioUnit u, SignalSource&) { return AudioUnitSetParameter(u, 0, 42, 0, 0.9f, 0); }},
    {"parameter of global element 1", false, kAudioUnitErr_InvalidElement,
     [](AudioUnit u, SignalSource&) {
         return AudioUnitSetParameter(u, 0, kAudioUnitScope_Global, 1, 0.9f, 0);
     }},
    {"schedule parameter 10", true, kAudioUnitErr_InvalidParameter,
     [](AudioUnit u, SignalSource&) {
         AudioUnitParameterEvent e[2]{};
         e[0].eventType = e[1].eventType = kParameterEvent_Immediate;
         // The first event is valid and the second is not, so the row covers a list that goes bad
         // part way. The first would set parameter 9 to the zeroed value 0, while the test expects
         // it still at 0.5.
         e[0].parameter = 9;
         e[1].parameter = 10;
         return AudioUnitScheduleParameters(u, e, 2);
     }},
    {"schedule from null", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) { return AudioUnitScheduleParameters(u, nullptr, 3); }},
    {"schedule an unknown event type", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         AudioUnitParameterEvent e{};
         // The other fields are zero, which names parameter 0 in the global scope, so the type is
         // the fault.
         e.eventType = 7;
         return AudioUnitScheduleParameters(u, &e, 1);
     }},

    // Renders with bad buffers.
    {"render into null", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) { return renderList(u, nullptr); }},
    {"render into one buffer", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(1);
         list.set(0, gLeft, 64);
         return renderList(u, list.get());
     }},
    {"render into three buffers", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(3);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         list.set(2, gThird, 64);
         return renderList(u, list.get());
     }},
    {"render into no buffers", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(0);
         return renderList(u, list.get());
     }},
    {"render with one null buffer", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         // The first buffer is good, so checking that one alone would not be enough.
         list.set(1, nullptr, 64);
         return renderList(u, list.get());
     }},
    {"render into a short buffer", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         // 63 floats are 252 bytes, where 64 frames need 256.
         list.set(1, gRight, 63);
         return renderList(u, list.get());
     }},
    {"render whose byte count overflows 32 bits", false, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         // Times 4 bytes this is 0x100000004, which cut to 32 bits is 4, exactly the size of the
         // one-frame buffers below. A byte count kept in 32 bits would find them large enough.
         const UInt32 frames = 0x40000001;  // 4 bytes more than 2^32 in each buffer
         // The maximum has to be raised before initialising, since it is refused afterwards; that
         // is why this row starts uninitialised and initialises the unit itself. The codes 1 and 2
         // tell which preparation failed.
         if (setValue(u, kAudioUnitProperty_MaximumFramesPerSlice, 0, frames) != noErr)
             return OSStatus(1);
         if (AudioUnitInitialize(u) != noErr) return OSStatus(2);
         HostBufferList list(2);
         list.set(0, gLeft, 1);
         list.set(1, gRight, 1);
         AudioUnitRenderActionFlags flags = 0;
         AudioTimeStamp time{};
         return AudioUnitRender(u, &flags, &time, 0, frames, list.get());
     }},
    {"render without flags", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         AudioTimeStamp time{};
         return AudioUnitRender(u, nullptr, &time, 0, 64, list.get());
     }},
    {"render without a time stamp", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         AudioUnitRenderActionFlags flags = 0;
         return AudioUnitRender(u, &flags, nullptr, 0, 64, list.get());
     }},
    {"render output bus 1", true, kAudioUnitErr_InvalidElement,
     [](AudioUnit u, SignalSource&) {
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         AudioUnitRenderActionFlags flags = 0;
         AudioTimeStamp time{};
         return AudioUnitRender(u, &flags, &time, 1, 64, list.get());
     }},
    {"render with no input connected", true, kAudioUnitErr_NoConnection,
     [](AudioUnit u, SignalSource&) {
         const AURenderCallbackStruct none{nullptr, nullptr};
         // A null procedure takes away the callback the test connected. The test connects the
         // source again before its own render.
         setValue(u, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, none);
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         return renderList(u, list.get());
     }},
    {"input callback fails", true, kAudio_ParamError,
     [](AudioUnit u, SignalSource& s) {
         const std::size_t at = s.position;
         s.position = s.left.size();  // the source has run dry and refuses
         HostBufferList list(2);
         list.set(0, gLeft, 64);
         list.set(1, gRight, 64);
         const OSStatus r = renderList(u, list.get());
         // The test's closing render pulls 256 samples from wherever the source stands, so the
         // position must be put back.
         s.position = at;
         return r;
     }},
    {"call on no instance", false, badComponentInstance,
     [](AudioUnit, SignalSource&) { return AudioUnitInitialize(nullptr); }},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of the bytes of the struct.
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class AuBadInput : public ::testing::TestWithParam<BadCall> {};

// Makes one bad call on a unit in the state the row asks for, then shows that the unit is
// unharmed: the defaults still read back, and after a seeded reset its output equals that of a
// reference kernel bit for bit.
TEST_P(AuBadInput, RefusedWithItsCodeAndTheUnitKeepsWorking) {
    const BadCall& c = GetParam();
    Unit unit;
    SignalSource source = makeSignal(4096, 3);
    unit.connect(source);
    if (c.initialized) {
        ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    }
    // A wrong code does not end the test, so the checks below still report whether the unit was
    // changed.
    EXPECT_EQ(c.call(unit.get(), source), c.expected);

    // Nothing changed: the defaults, the format, and a render that matches a
    // fresh kernel.
    for (AudioUnitParameterID id = 0; id < 10; ++id)
        ASSERT_EQ(unit.parameter(id), id == 8 ? 1.0f : 0.5f) << "id " << id;
    unit.connect(source);
    // For rows that were initialised already this is a second call, which must succeed too.
    ASSERT_EQ(AudioUnitInitialize(unit.get()), noErr);
    // The unit draws its seeds from the C library's generator on reset, so the generator is seeded
    // just before the reset, after any earlier call that could have drawn from it. The reference
    // gets the same seed.
    std::srand(2024);
    ASSERT_EQ(AudioUnitReset(unit.get(), kAudioUnitScope_Global, 0), noErr);
    Reference reference;
    reference.reset(2024);
    // A row may have consumed input, so the reference starts from where the source stands now. It
    // has to be read before the render moves it on.
    const std::size_t from = source.position;
    std::vector<float> l(256), r(256), refL(256), refR(256);
    ASSERT_EQ(unit.render(256, l.data(), r.data()), noErr);
    reference.process(source, from, 256, refL.data(), refR.data());
    // Comparing bytes rather than floats also tells 0.0 from -0.0 and lets no tolerance hide a
    // difference.
    EXPECT_EQ(std::memcmp(l.data(), refL.data(), sizeof(float) * 256), 0);
    EXPECT_EQ(std::memcmp(r.data(), refR.data(), sizeof(float) * 256), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, AuBadInput, ::testing::ValuesIn(kBadCalls), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest allows letters, digits and underscores in these names, so "16-bit integers"
    // becomes "16_bit_integers". The cast is needed because isalnum is undefined for a negative
    // char.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
}  // namespace tandrel::test
