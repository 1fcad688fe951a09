#pragma once
// The VST3 binary interface, part one: the base types, the result codes of
// each platform, interface IDs in each platform's byte order, the calling
// convention, FUnknown and the host's byte stream.
//
// An interface is a class of pure virtual methods and no data: an object
// pointer points at a vtable whose slots are the base's, then the
// interface's own in declaration order. No interface has a virtual
// destructor, which would add slots; objects delete themselves on their last
// release.

#include <array>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

#if defined(__APPLE__)
// The system's opaque bundle record, whose handle macOS hands the module's
// bundleEntry; the system's own headers name the same type.
struct __CFBundle;
#endif

namespace vst3 {

#if defined(__APPLE__)
using CFBundleRef = __CFBundle*;
#endif

using int8 = char;
using uint8 = unsigned char;
using int16 = std::int16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using tresult = int32;
using TUID = char[16];

// Windows uses the COM values; the other platforms their own small numbers.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// An ID's 16 bytes as they lie in memory.
using InterfaceId = std::array<char, 16>;

// The ID written as four words W1 W2 W3 W4. Outside Windows every word is
// stored most significant byte first; Windows stores it as a GUID: W1 and
// the two halves of W2 little-endian, W3 and W4 most significant byte first.
constexpr InterfaceId makeId(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    const auto byte = [](uint32 word, int shift) {
        return static_cast<char>((word >> shift) & 0xFF);
    };
#if defined(_WIN32)
    return {byte(w1, 0),  byte(w1, 8),  byte(w1, 16), byte(w1, 24), byte(w2, 16), byte(w2, 24),
            byte(w2, 0),  byte(w2, 8),  byte(w3, 24), byte(w3, 16), byte(w3, 8),  byte(w3, 0),
            byte(w4, 24), byte(w4, 16), byte(w4, 8),  byte(w4, 0)};
#else
    return {byte(w1, 24), byte(w1, 16), byte(w1, 8),  byte(w1, 0),  byte(w2, 24), byte(w2, 16),
            byte(w2, 8),  byte(w2, 0),  byte(w3, 24), byte(w3, 16), byte(w3, 8),  byte(w3, 0),
            byte(w4, 24), byte(w4, 16), byte(w4, 8),  byte(w4, 0)};
#endif
}

// IDs are compared as 16 raw bytes; a null ID matches nothing.
inline bool sameId(const char* bytes, const InterfaceId& id) {
    return bytes != nullptr && std::memcmp(bytes, id.data(), id.size()) == 0;
}

class FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    // On success the object is referenced once more; on failure *obj is null.
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
};

enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// The host's stream: one position shared by reads and writes; the count
// pointers may be null.
class IBStream : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;
};

}  // namespace vst3
