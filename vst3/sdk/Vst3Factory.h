/*
 * Declares the calls by which a host lists the classes in a plug-in module and creates instances
 * of them. The host asks countClasses, fetches a record by index, then passes that record's cid to
 * createInstance. Each later interface derives from the one before and appends its methods, so the
 * older vtable slots keep their places. Record offsets and the order of the virtual methods are
 * both binary contract: changing either breaks hosts that are already built.
 */
#pragma once
// The VST3 binary interface, part two: the module's factory, its three
// generations and the records it fills. The records carry no packing of
// their own: every field is naturally aligned on every target.

#include <cstddef>

#include "vst3/sdk/Vst3Base.h"

namespace vst3 {

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1,
        kComponentNonDiscardable = 8,
        kUnicode = 16,
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

// The largest int32, used as a cardinality that sets no practical limit on instances.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

enum ClassFlags : uint32 { kDistributable = 1, kSimpleModeSupported = 2 };

// The first four fields sit at PClassInfo's offsets; the rest follow from byte 116, where that
// record ends.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// The fields name, vendor, version and sdkVersion widen to char16, while category and
// subCategories stay 8-bit. The wider name pushes classFlags from 116 to 180, so a PClassInfo2
// cannot be reinterpreted as this record.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

class IPluginFactory : public FUnknown {
public:
    static constexpr InterfaceId iid = makeId(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid point at 16-byte IDs, not at text.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr InterfaceId iid = makeId(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr InterfaceId iid = makeId(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
};

}  // namespace vst3
