// The CoreFoundation objects the Audio Unit and its hosts exchange. Every
// object carries a reference count; a constant string's count never moves.
// The C interface never throws: an allocation failure gives a null object.

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

enum TypeID : CFTypeID { kStringType = 7, kNumberType = 22, kDataType = 20, kDictionaryType = 18 };

struct Object {
    explicit Object(CFTypeID t) : typeID(t) {}
    virtual ~Object() = default;
    const CFTypeID typeID;
    std::atomic<CFIndex> retainCount{1};
    bool immortal = false;
};

Object* object(CFTypeRef cf) { return static_cast<Object*>(const_cast<void*>(cf)); }

}  // namespace

struct __CFString : Object {
    explicit __CFString(std::string t) : Object(kStringType), text(std::move(t)) {}
    std::string text;
};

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

bool sameKey(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (isType(a, kStringType) && isType(b, kStringType))
        return static_cast<const __CFString*>(a)->text == static_cast<const __CFString*>(b)->text;
    return false;
}

const void* retainCallBack(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseCallBack(CFAllocatorRef, const void* value) { CFRelease(value); }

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

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainCallBack, releaseCallBack,
                                                                nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainCallBack,
                                                                    releaseCallBack, nullptr, nullptr};

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf != nullptr && !object(cf)->immortal)
        object(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf == nullptr || object(cf)->immortal) return;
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
        return create<__CFString>(std::string(cStr));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding) {
    if (!isType(theString, kStringType) || buffer == nullptr || bufferSize <= 0) return false;
    const std::string& text = theString->text;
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
    auto it = interned.find(cStr);
    if (it != interned.end()) return it->second;
    try {
        auto s = std::make_unique<__CFString>(cStr);
        s->immortal = true;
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
        SInt32 v;
        std::memcpy(&v, valuePtr, sizeof v);
        n->integer = v;
        break;
    }
    case kCFNumberSInt64Type:
        std::memcpy(&n->integer, valuePtr, sizeof n->integer);
        break;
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
    default:
        delete n;
        return nullptr;
    }
    return n;
}

// True when the value is represented exactly in the asked type.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    if (!isType(number, kNumberType) || valuePtr == nullptr) return false;
    switch (theType) {
    case kCFNumberSInt32Type: {
        const SInt32 v = number->isFloat ? static_cast<SInt32>(number->real)
                                         : static_cast<SInt32>(number->integer);
        std::memcpy(valuePtr, &v, sizeof v);
        return !number->isFloat && v == number->integer;
    }
    case kCFNumberSInt64Type: {
        const SInt64 v = number->isFloat ? static_cast<SInt64>(number->real) : number->integer;
        std::memcpy(valuePtr, &v, sizeof v);
        return !number->isFloat;
    }
    case kCFNumberFloat32Type: {
        const Float32 v = number->isFloat ? static_cast<Float32>(number->real)
                                          : static_cast<Float32>(number->integer);
        std::memcpy(valuePtr, &v, sizeof v);
        return true;
    }
    case kCFNumberFloat64Type: {
        const Float64 v = number->isFloat ? number->real : static_cast<Float64>(number->integer);
        std::memcpy(valuePtr, &v, sizeof v);
        return true;
    }
    default:
        return false;
    }
}

CFTypeID CFDataGetTypeID(void) { return kDataType; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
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

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    return isType(theData, kDataType) ? theData->bytes.data() : nullptr;
}

CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryType; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks ||
        valueCallBacks != &kCFTypeDictionaryValueCallBacks)
        return nullptr;
    return create<__CFDictionary>();
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (!isType(theDict, kDictionaryType) || key == nullptr || value == nullptr) return;
    for (auto& entry : theDict->entries) {
        if (sameKey(entry.first, key)) {
            CFRetain(value);
            CFRelease(entry.second);
            entry.second = value;
            return;
        }
    }
    try {
        theDict->entries.emplace_back(key, value);
    } catch (const std::bad_alloc&) {
        return;
    }
    CFRetain(key);
    CFRetain(value);
}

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
