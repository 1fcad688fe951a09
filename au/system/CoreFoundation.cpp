// The CoreFoundation objects the Audio Unit and its hosts exchange. Every
// object carries a reference count; a constant string's count never moves.
// The C interface never throws: an allocation failure gives a null object.

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

enum TypeID : CFTypeID { kStringType = 7, kNumberType = 22, kDataType = 20, kDictionaryType = 18 };

// The common head of each object. The type ID is tested before a reference is cast to its own
// struct, and the virtual destructor lets CFRelease delete any of them through this base. The
// count starts at 1, the reference its creator owns.
struct Object {
    explicit Object(CFTypeID t) : typeID(t) {}
    virtual ~Object() = default;
    const CFTypeID typeID;
    std::atomic<CFIndex> retainCount{1};
    // Set for constant strings before they are shared; CFRetain and CFRelease then leave the count
    // alone.
    bool immortal = false;
};

// A reference arrives as an untyped pointer to the derived struct. The cast relies on Object being
// the first and only base, so that both have the same address; a base placed before it would break
// every call here. The const goes because the count changes even through a const reference.
Object* object(CFTypeRef cf) { return static_cast<Object*>(const_cast<void*>(cf)); }

}  // namespace

struct __CFString : Object {
    explicit __CFString(std::string t) : Object(kStringType), text(std::move(t)) {}
    std::string text;
};

// isFloat tells which of the two values holds the number; the other stays zero.
struct __CFNumber : Object {
    __CFNumber() : Object(kNumberType) {}
    bool isFloat = false;
    SInt64 integer = 0;
    Float64 real = 0.0;
};

struct __CFData : Object {
    __CFData() : Object(kDataType) {}
    std::vector<UInt8> bytes;
};

// Entries sit in insertion order and are searched one by one. The dictionary owns one reference to
// each key and value, taken in CFDictionarySetValue and given back by the destructor.
struct __CFDictionary : Object {
    __CFDictionary() : Object(kDictionaryType) {}
    ~__CFDictionary() override {
        for (auto& [key, value] : entries) {
            CFRelease(key);
            CFRelease(value);
        }
    }
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

namespace {

bool isType(CFTypeRef cf, CFTypeID t) { return cf != nullptr && object(cf)->typeID == t; }

// Strings are equal by content, anything else by identity: two separate number objects holding 5
// are different keys.
bool sameKey(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (isType(a, kStringType) && isType(b, kStringType))
        return static_cast<const __CFString*>(a)->text == static_cast<const __CFString*>(b)->text;
    return false;
}

const void* retainCallBack(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseCallBack(CFAllocatorRef, const void* value) { CFRelease(value); }

// Copies bytes because valuePtr need not be aligned for T. T decides how many bytes are written,
// so each caller must pass a value of exactly the type the host asked for.
template <class T>
void store(void* valuePtr, T value) {
    std::memcpy(valuePtr, &value, sizeof value);
}

// The conversions of CFNumberGetValue. Each stays within the range where the
// language defines the conversion and clears `exact` when the value changes.

SInt32 narrowInteger(SInt64 value, bool& exact) {
    constexpr SInt64 kMin = std::numeric_limits<SInt32>::min(),
                     kMax = std::numeric_limits<SInt32>::max();
    exact = value >= kMin && value <= kMax;
    // Clamping happens in 64 bits, before the cast: 3000000000 becomes 2147483647 with exact
    // false.
    return static_cast<SInt32>(std::clamp(value, kMin, kMax));
}

template <class Integer>
Integer realToInteger(Float64 value, bool& exact) {
    // 2^(bits-1), a power of two and so a double exactly; after truncation
    // the type holds every value in [-limit, limit).
    constexpr Float64 kLimit = -static_cast<Float64>(std::numeric_limits<Integer>::min());
    exact = false;
    // NaN compares false with everything, so it would pass both range checks below and reach a
    // cast the language leaves undefined.
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return std::numeric_limits<Integer>::max();
    if (value < -kLimit) return std::numeric_limits<Integer>::min();
    // The cast truncates: -2.7 gives -2, and comparing -2.0 with -2.7 clears exact. For SInt32,
    // 2147483647.5 is still below the limit and becomes 2147483647, also inexact.
    const Integer integer = static_cast<Integer>(value);
    exact = static_cast<Float64>(integer) == value;
    return integer;
}

template <class Real>
Real integerToReal(SInt64 value, bool& exact) {
    // Every 64-bit integer lies within the range of both reals; the nearest
    // real may be 2^63, which no 64-bit integer equals.
    constexpr Real kTwo63 = static_cast<Real>(9223372036854775808.0);
    const Real real = static_cast<Real>(value);
    // The range test must come first, since casting 2^63 back to SInt64 is undefined; the largest
    // SInt64 rounds up to just that. Below it the round trip decides: as Float32, 16777217 becomes
    // 16777216 and is reported as inexact.
    exact = real < kTwo63 && static_cast<SInt64>(real) == value;
    return real;
}

Float32 narrowReal(Float64 value, bool& exact) {
    constexpr Float32 kMax = std::numeric_limits<Float32>::max();
    // NaN and the infinities return without touching exact, so the caller's true stands. NaN needs
    // its own exit, as it would fail the equality test at the end.
    if (std::isnan(value)) return std::numeric_limits<Float32>::quiet_NaN();
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<Float32>::infinity()
                         : -std::numeric_limits<Float32>::infinity();
    if (std::fabs(value) > kMax) {
        exact = false;
        return value > 0 ? kMax : -kMax;
    }
    // The value is in range here, so only precision can be lost: 0.1 differs once widened again,
    // while 0.5 comes back equal.
    const Float32 real = static_cast<Float32>(value);
    exact = static_cast<Float64>(real) == value;
    return real;
}

// Turns a failed allocation into null. Arguments are built by the caller before this try block is
// entered, so an argument that allocates needs a handler of its own.
template <class T, class... Args>
T* create(Args&&... args) {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

// CFDictionaryCreateMutable recognises this table and the next by address. The dictionary code
// calls CFRetain and CFRelease directly and not through these pointers.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainCallBack, releaseCallBack, nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, retainCallBack, releaseCallBack, nullptr, nullptr};

CFTypeRef CFRetain(CFTypeRef cf) {
    // Relaxed order is enough, because the caller already holds a reference that keeps the object
    // alive.
    if (cf != nullptr && !object(cf)->immortal)
        object(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr || object(cf)->immortal) return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire and release order makes other threads' earlier writes to the object visible before
    // it is deleted.
    if (object(cf)->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object(cf);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf == nullptr ? 0 : object(cf)->typeID; }

CFTypeID CFStringGetTypeID(void) { return kStringType; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    if (encoding != kCFStringEncodingUTF8 && encoding != kCFStringEncodingASCII &&
        encoding != kCFStringEncodingMacRoman)
        return nullptr;
    try {
        // The temporary std::string may throw before create is entered, which is why there is a
        // second handler here.
        return create<__CFString>(std::string(cStr));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding) {
    if (!isType(theString, kStringType) || buffer == nullptr || bufferSize <= 0) return false;
    const std::string& text = theString->text;
    // The terminator needs room too: "abc" takes a buffer of 4. A buffer that is too small is left
    // untouched.
    if (text.size() + 1 > static_cast<std::size_t>(bufferSize)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    // Never destroyed: the strings outlive every static destructor that may use them.
    static std::mutex& m = *new std::mutex;
    static auto& interned = *new std::map<std::string, __CFString*>;
    std::lock_guard<std::mutex> lock(m);
    if (cStr == nullptr) return nullptr;
    // Equal text gives the same object each time, so callers may compare constant strings by
    // address.
    auto it = interned.find(cStr);
    if (it != interned.end()) return it->second;
    try {
        auto s = std::make_unique<__CFString>(cStr);
        s->immortal = true;
        // The unique_ptr keeps ownership until the map has its entry. If the insertion throws, the
        // string is freed and no entry points to it.
        interned.emplace(cStr, s.get());
        return s.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CFTypeID CFNumberGetTypeID(void) { return kNumberType; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    if (valuePtr == nullptr) return nullptr;
    __CFNumber* n = create<__CFNumber>();
    if (n == nullptr) return nullptr;
    switch (theType) {
    case kCFNumberSInt32Type: {
        // Goes through a local of the source width, so the assignment extends the sign. Copying
        // four bytes straight into the 64-bit field would turn -1 into another number.
        SInt32 v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->integer = v;
        break;
    }
    case kCFNumberSInt64Type: std::memcpy(&n->integer, valuePtr, sizeof n->integer); break;
    case kCFNumberFloat32Type: {
        Float32 v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->isFloat = true;
        n->real = v;
        break;
    }
    case kCFNumberFloat64Type:
        n->isFloat = true;
        std::memcpy(&n->real, valuePtr, sizeof n->real);
        break;
    // An unsupported type frees the number made above before returning null.
    default: delete n; return nullptr;
    }
    return n;
}

// The value converted to the asked type, and true when it came through
// unchanged. Otherwise the nearest value of the type is stored and false
// returned: an integer saturated at the type's ends, a real cut towards zero
// and saturated, NaN as 0 in an integer, and a finite real beyond the 32-bit
// float range as the largest float of its sign. A NaN or an infinity stays
// one in a real.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    if (!isType(number, kNumberType) || valuePtr == nullptr) return false;
    // Stays true on the paths that convert nothing, an integer read as SInt64 and a real read as
    // Float64.
    bool exact = true;
    switch (theType) {
    case kCFNumberSInt32Type:
        store(valuePtr, number->isFloat ? realToInteger<SInt32>(number->real, exact)
                                        : narrowInteger(number->integer, exact));
        break;
    case kCFNumberSInt64Type:
        store(valuePtr,
              number->isFloat ? realToInteger<SInt64>(number->real, exact) : number->integer);
        break;
    case kCFNumberFloat32Type:
        store(valuePtr, number->isFloat ? narrowReal(number->real, exact)
                                        : integerToReal<Float32>(number->integer, exact));
        break;
    case kCFNumberFloat64Type:
        store(valuePtr,
              number->isFloat ? number->real : integerToReal<Float64>(number->integer, exact));
        break;
    // For an unsupported type nothing is stored, unlike an inexact conversion, which also returns
    // false.
    default: return false;
    }
    return exact;
}

CFTypeID CFDataGetTypeID(void) { return kDataType; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is accepted with length 0 and makes an empty object.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    __CFData* d = create<__CFData>();
    if (d == nullptr) return nullptr;
    try {
        d->bytes.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        delete d;
        return nullptr;
    }
    return d;
}

CFIndex CFDataGetLength(CFDataRef theData) {
    return isType(theData, kDataType) ? static_cast<CFIndex>(theData->bytes.size()) : 0;
}

// The pointer is borrowed and lasts as long as the data object. Nothing here changes the bytes
// after creation.
const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    return isType(theData, kDataType) ? theData->bytes.data() : nullptr;
}

CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryType; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    // Other callbacks, null ones included, are refused, since the entries are always retained and
    // released as CF objects.
    if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks ||
        valueCallBacks != &kCFTypeDictionaryValueCallBacks)
        return nullptr;
    return create<__CFDictionary>();
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (!isType(theDict, kDictionaryType) || key == nullptr || value == nullptr) return;
    for (auto& entry : theDict->entries) {
        if (sameKey(entry.first, key)) {
            // Retain comes before release: if the new value is the one already stored and the
            // dictionary holds its last reference, the opposite order would delete it. The entry
            // keeps its original key object.
            CFRetain(value);
            CFRelease(entry.second);
            entry.second = value;
            return;
        }
    }
    try {
        // The references are taken only once the entry exists, so a failed insertion leaves both
        // counts as they were.
        theDict->entries.emplace_back(key, value);
    } catch (const std::bad_alloc&) {
        return;
    }
    CFRetain(key);
    CFRetain(value);
}

// The value is returned without a retain; a caller that keeps it beyond the entry's life must call
// CFRetain.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    if (!isType(theDict, kDictionaryType)) return nullptr;
    for (const auto& entry : theDict->entries)
        if (sameKey(entry.first, key)) return entry.second;
    return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return isType(theDict, kDictionaryType) ? static_cast<CFIndex>(theDict->entries.size()) : 0;
}

}  // extern "C"
