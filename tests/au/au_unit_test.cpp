// Tandrel's identity, registration, parameters, reports and saved state, all
// through the host-side calls.

#include <cfloat>
#include <cmath>
#include <limits>

#include "AuHost.h"
#include "params/ParameterTable.h"

namespace tandrel::test {
namespace {

// The identity is read from the bundle at a path, without opening the unit, so these are the
// values a host sees before it runs any of the plug-in's code.
TEST(AuRegistration, BundleCarriesTheComponentIdentity) {
    const Registration r = readRegistration(TANDREL_AU_BUNDLE);
    EXPECT_EQ(r.description.componentType, OSType(kAudioUnitType_Effect));
    // A four-character literal packs its bytes into one 32-bit code with the first letter highest.
    // Upper and lower case therefore matter, and a changed code is a different plug-in to a saved
    // session.
    EXPECT_EQ(r.description.componentSubType, OSType('Tdrl'));
    EXPECT_EQ(r.description.componentManufacturer, OSType('Qlwk'));
    EXPECT_EQ(r.description.componentFlags, 0u);
    EXPECT_EQ(r.description.componentFlagsMask, 0u);
    // The major version sits in the upper 16 bits, so 0x10000 is 1.0.0. The opened component must
    // report the same number in the version test below.
    EXPECT_EQ(r.version, 0x10000u);
    EXPECT_EQ(r.componentName, "Tandrel");
    // Audio Unit hosts split this name at the colon into maker and product, so the separator is
    // part of the contract and not just display text.
    EXPECT_EQ(r.name, "quillworks: Tandrel");
    EXPECT_EQ(r.info, "Tandrel stereo bus processor");
    // The register flags combine to 8 | 1 = 9. The thread-safe bit belongs to the platform entries
    // instead and must not appear in the register flags.
    const UInt32 hasMultiplePlatforms = 1u << 3, doAutoVersion = 1u << 0, threadSafe = 1u << 28;
    EXPECT_EQ(r.registerFlags, hasMultiplePlatforms | doAutoVersion);
    // One entry per architecture, both pointing at the same resource type and id. The vectors are
    // compared element by element, so the order x86_64 then arm64 is checked too.
    const std::vector<PlatformEntry> platforms = {{threadSafe, 'dlle', 1000, kPlatformX86_64},
                                                  {threadSafe, 'dlle', 1000, kPlatformArm64}};
    EXPECT_EQ(r.platforms, platforms);
    EXPECT_EQ(r.entryName, "TandrelEntry");
    // Here npos means the text was not found, so the expectation is that the plist does declare
    // the bundle package type.
    EXPECT_NE(readFile(std::string(TANDREL_AU_BUNDLE) + "/Contents/Info.plist")
                  .find("<string>BNDL</string>"),
              std::string::npos);
}

TEST(AuRegistration, HostFindsTheEffectByDescription) {
    const Component registered = tandrelComponent();
    // A zero type, subtype or manufacturer is a wildcard to the Component Manager, so this asks
    // for effects of every maker, as a host does when it scans.
    ComponentDescription effects{kAudioUnitType_Effect, 0, 0, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &effects), registered);
    ComponentDescription exact{kAudioUnitType_Effect, 'Tdrl', 'Qlwk', 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &exact), registered);
    // Only the manufacturer differs from the exact description, which shows that a nonzero field
    // has to match.
    ComponentDescription other{kAudioUnitType_Effect, 'Tdrl', 'Xxxx', 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &other), nullptr);
    // Searching onward from the found component gives nothing, so the unit is registered once and
    // no second effect follows it.
    EXPECT_EQ(FindNextComponent(registered, &effects), nullptr);
}

TEST(AuIdentity, VersionChannelsLatencyAndTail) {
    Unit u;
    EXPECT_EQ(GetComponentVersion(u.get()), 0x10000);
    EXPECT_EQ(ComponentFunctionImplemented(u.get(), kAudioUnitRenderSelect), 1);
    // Zero means the selector is not implemented, so a host can tell beforehand that this unit
    // takes no render notifications.
    EXPECT_EQ(ComponentFunctionImplemented(u.get(), kAudioUnitAddRenderNotifySelect), 0);

    // There is room for two entries, filled with a marker value. The unit must lower the size from
    // two entries to one and leave the second entry untouched, which the -7 checked below
    // confirms.
    AUChannelInfo channels[2] = {{-7, -7}, {-7, -7}};
    UInt32 size = sizeof channels;
    ASSERT_EQ(AudioUnitGetProperty(u.get(), kAudioUnitProperty_SupportedNumChannels,
                                   kAudioUnitScope_Global, 0, channels, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_EQ(channels[0].inChannels, 2);
    EXPECT_EQ(channels[0].outChannels, 2);
    EXPECT_EQ(channels[1].inChannels, -7) << "only one entry is written";

    for (Float64 rate : {22050.0, 44100.0, 96000.0, 192000.0}) {
        u.setSampleRate(rate);
        for (AudioUnitPropertyID id : {kAudioUnitProperty_Latency, kAudioUnitProperty_TailTime}) {
            // Starting at -1 makes a call that reports success but writes nothing fail, since the
            // expected answer is 0, a value a fresh variable could easily hold.
            Float64 seconds = -1.0;
            UInt32 bytes = sizeof seconds;
            ASSERT_EQ(
                AudioUnitGetProperty(u.get(), id, kAudioUnitScope_Global, 0, &seconds, &bytes),
                noErr)
                << "property " << id << " at " << rate;
            EXPECT_EQ(seconds, 0.0);
            EXPECT_EQ(bytes, sizeof(Float64));
        }
    }
    // The loop leaves the unit at its last rate, so the output scope must now read 192000 and not
    // the rate the unit opened with.
    Float64 rate = 0.0;
    UInt32 bytes = sizeof rate;
    ASSERT_EQ(AudioUnitGetProperty(u.get(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output,
                                   0, &rate, &bytes),
              noErr);
    EXPECT_EQ(rate, 192000.0);
}

TEST(AuIdentity, PropertySizesAndWritability) {
    Unit u;
    // Each row is one property in one scope with the byte size and writability to report. The same
    // property can differ by scope: the parameter list takes 10 ids of 4 bytes, 40 in all, in the
    // global scope, and 0 bytes in the input scope, where it is still a valid question and not an
    // error.
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        UInt32 size;
        Boolean writable;
    } cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, sizeof(CFPropertyListRef), true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
         sizeof(AudioStreamBasicDescription), true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
         sizeof(AudioStreamBasicDescription), true},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
         10 * sizeof(AudioUnitParameterID), false},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, sizeof(AudioUnitParameterInfo),
         false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, sizeof(AUChannelInfo),
         false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, sizeof(UInt32), true},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, sizeof(Float64), false},
        {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, sizeof(UInt32), true},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
         sizeof(AURenderCallbackStruct), true},
    };
    for (const Case& c : cases) {
        // Both outputs start at values no row expects. The 7 matters because it equals neither
        // true nor false, so a flag left unwritten fails in either case.
        UInt32 size = 12345;
        Boolean writable = 7;
        ASSERT_EQ(AudioUnitGetPropertyInfo(u.get(), c.id, c.scope, 0, &size, &writable), noErr)
            << "property " << c.id;
        EXPECT_EQ(size, c.size) << "property " << c.id;
        EXPECT_EQ(writable, c.writable) << "property " << c.id;
        // A get without a data pointer answers the size.
        if (c.id != kAudioUnitProperty_SetRenderCallback) {
            // Asking with a capacity of 0 must still succeed, because without a data pointer the
            // size is only an output.
            UInt32 asked = 0;
            ASSERT_EQ(AudioUnitGetProperty(u.get(), c.id, c.scope, 0, nullptr, &asked), noErr);
            EXPECT_EQ(asked, c.size);
        }
    }
    // Both outputs are optional: a host may pass null for each just to learn whether the property
    // exists.
    ASSERT_EQ(AudioUnitGetPropertyInfo(u.get(), kAudioUnitProperty_Latency, kAudioUnitScope_Global,
                                       0, nullptr, nullptr),
              noErr);
}

TEST(AuParameters, OpenHoldsTheDefaultsAndListsTenIds) {
    Unit u;
    // Id 8 defaults to 1 and the other nine to 0.5. Comparing bits instead of values leaves no
    // room for rounding on the way through the host calls.
    for (AudioUnitParameterID id = 0; id < 10; ++id)
        EXPECT_EQ(bitsOf(u.parameter(id)), bitsOf(id == 8 ? 1.0f : 0.5f)) << "id " << id;

    AudioUnitParameterID ids[12];
    // The array has two slots more than there are parameters. The size must shrink from 48 to 40
    // bytes, and slot 10 must keep 777, which would catch a write past the tenth id.
    std::fill(std::begin(ids), std::end(ids), 777u);
    UInt32 size = sizeof ids;
    ASSERT_EQ(AudioUnitGetProperty(u.get(), kAudioUnitProperty_ParameterList,
                                   kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    ASSERT_EQ(size, 10 * sizeof(AudioUnitParameterID));
    for (AudioUnitParameterID i = 0; i < 10; ++i) EXPECT_EQ(ids[i], i);
    EXPECT_EQ(ids[10], 777u);
}

TEST(AuParameters, HostValuesAreStoredUnclamped) {
    Unit u;
    // The reported range is 0 to 1, but it is not enforced on storage: 1.5 must read back as 1.5.
    // The smallest denormal is there to catch a path that flushes tiny values to zero.
    const float values[] = {1.5f, -0.25f,    0.0f,
                            1.0f, 123456.0f, std::numeric_limits<float>::denorm_min()};
    for (float v : values) {
        u.setParameter(3, v);
        EXPECT_EQ(bitsOf(u.parameter(3)), bitsOf(v));
    }
    // NaN is unequal even to itself, so the check asks only that it is still a NaN and does not
    // compare values.
    u.setParameter(9, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(u.parameter(9)));
}

AudioUnitParameterInfo parameterInfo(AudioUnit unit, AudioUnitScope scope, AudioUnitParameterID id,
                                     OSStatus& result) {
    AudioUnitParameterInfo info;
    // The nonzero fill makes every field the call leaves alone stand out. Without it, the tests
    // for null and empty fields could pass on memory that just happened to be zero. The record is
    // returned even when the call fails, so that refused requests can be inspected as well.
    std::memset(&info, 0xA5, sizeof info);
    UInt32 size = sizeof info;
    result = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
    return info;
}

TEST(AuParameters, InformationRecordOfEveryParameter) {
    Unit u;
    for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        OSStatus result;
        const AudioUnitParameterInfo info =
            parameterInfo(u.get(), kAudioUnitScope_Global, id, result);
        ASSERT_EQ(result, noErr);
        const ParameterInfo& p = kParameters[id];
        EXPECT_STREQ(info.name, p.name);
        EXPECT_EQ(text(info.cfNameString), p.name);
        // Readable (bit 31 or 30), writable (the other of the two) and has-a-CFString-name (bit
        // 27) add up to 0xC8000000. The bit that asks the host to release the name is not set, so
        // the strings stay the unit's property.
        EXPECT_EQ(info.flags, 0xC8000000u);
        EXPECT_EQ(info.minValue, 0.0f);
        EXPECT_EQ(info.maxValue, 1.0f);
        EXPECT_EQ(bitsOf(info.defaultValue), bitsOf(p.defaultValue));
        EXPECT_EQ(info.clumpID, 0u);
        // A unit name is given only together with the custom unit code; for a generic unit the
        // pointer must be null and not an empty string.
        if (p.auUnit == AuUnitKind::Custom) {
            EXPECT_EQ(info.unit, UInt32(kAudioUnitParameterUnit_CustomUnit));
            EXPECT_EQ(text(info.unitName), p.auUnitName);
        } else {
            EXPECT_EQ(info.unit, UInt32(kAudioUnitParameterUnit_Generic));
            EXPECT_EQ(info.unitName, nullptr);
        }
    }
    // The reported strings are the unit's constants: the same object each time.
    OSStatus r1, r2;
    EXPECT_EQ(parameterInfo(u.get(), kAudioUnitScope_Global, 8, r1).unitName,
              parameterInfo(u.get(), kAudioUnitScope_Global, 8, r2).unitName);
    OSStatus r;
    // The loop compares the unit with the shared parameter table, so an error in the table itself
    // would pass there. These literal values for id 8 pin the table down as well.
    const AudioUnitParameterInfo thresh = parameterInfo(u.get(), kAudioUnitScope_Global, 8, r);
    EXPECT_EQ(text(thresh.unitName), "dyn");
    EXPECT_EQ(thresh.unit, 26u);
    EXPECT_EQ(thresh.defaultValue, 1.0f);
}

TEST(AuParameters, InformationRefusedOutsideTheTen) {
    Unit u;
    // The rows cover the first id past the end, the largest id, and valid ids in scopes that own
    // no parameters, including a scope number that does not exist.
    struct Case {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    } cases[] = {{kAudioUnitScope_Global, 10}, {kAudioUnitScope_Global, 0xFFFFFFFF},
                 {kAudioUnitScope_Input, 0},   {kAudioUnitScope_Output, 9},
                 {kAudioUnitScope_Group, 3},   {77, 0}};
    for (const Case& c : cases) {
        OSStatus result;
        const AudioUnitParameterInfo info = parameterInfo(u.get(), c.scope, c.id, result);
        EXPECT_EQ(result, kAudioUnitErr_InvalidParameter) << "scope " << c.scope << " id " << c.id;
        // A refused request still overwrites the record: the flags lose the name bit, 0xC8000000
        // becoming 0xC0000000, and the strings are emptied. A host that ignores the error then
        // finds no stale pointer.
        EXPECT_EQ(info.flags, 0xC0000000u) << "only the readable and writable flags";
        EXPECT_EQ(info.cfNameString, nullptr);
        EXPECT_EQ(info.name[0], '\0');
    }
}

TEST(AuParameters, NoParameterHasValueStrings) {
    Unit u;
    // Valid ids in the global scope and nonsense ids or scopes get the same answer, so the
    // property is refused as a whole before the element matters.
    for (AudioUnitScope scope : {0u, 1u, 2u, 3u, 50u}) {
        for (AudioUnitElement id : {0u, 4u, 9u, 10u, 1000u}) {
            UInt32 size = 0;
            EXPECT_EQ(AudioUnitGetPropertyInfo(u.get(), kAudioUnitProperty_ParameterValueStrings,
                                               scope, id, &size, nullptr),
                      kAudioUnitErr_InvalidProperty);
            CFArrayRef strings = nullptr;
            size = sizeof strings;
            EXPECT_EQ(AudioUnitGetProperty(u.get(), kAudioUnitProperty_ParameterValueStrings, scope,
                                           id, &strings, &size),
                      kAudioUnitErr_InvalidProperty);
            EXPECT_EQ(strings, nullptr);
        }
    }
}

// The caller owns the returned dictionary and must release it. The check inside is an EXPECT
// because a fatal assertion cannot return from a function with a result; on failure the pointer
// may stay null, so callers test it.
CFDictionaryRef saveState(AudioUnit unit) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    return static_cast<CFDictionaryRef>(state);
}

// The property's value is the reference itself, so its address is passed. A null state thus
// arrives as a valid pointer to a null reference, which is a different case from a null data
// pointer.
OSStatus restoreState(AudioUnit unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                &state, sizeof state);
}

SInt32 number(CFDictionaryRef d, const char* key) {
    SInt32 v = -1;
    // CFSTR accepts only literals, so a key held in a variable goes through the function beneath
    // it. A missing key ends the condition before the null number is used, and a lossy conversion
    // also fails the check.
    const void* n = CFDictionaryGetValue(d, __CFStringMakeConstantString(key));
    EXPECT_TRUE(n != nullptr &&
                CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt32Type, &v))
        << key;
    return v;
}

// Some values lie outside 0 to 1 to show that saving does not clamp. None equals 0.25 or 0.5, the
// values the tests write over them, so a parameter that was not restored cannot be mistaken for
// one that was.
const float kStoredValues[10] = {0.125f, 1.5f,  -0.25f,    0.7f,    0.0f,
                                 1.0f,   0.33f, 0.999999f, 0.0001f, 0.8f};

TEST(AuClassInfo, RoundTripsTheTenValuesBitForBit) {
    Unit a, b;
    for (AudioUnitParameterID id = 0; id < 10; ++id) a.setParameter(id, kStoredValues[id]);
    CFDictionaryRef state = saveState(a.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    EXPECT_EQ(number(state, "version"), 0);
    EXPECT_EQ(OSType(number(state, "type")), OSType('aufx'));
    EXPECT_EQ(OSType(number(state, "subtype")), OSType('Tdrl'));
    EXPECT_EQ(OSType(number(state, "manufacturer")), OSType('Qlwk'));
    const void* data = CFDictionaryGetValue(state, CFSTR("data"));
    ASSERT_NE(data, nullptr);
    // A 12-byte header is followed by 8 bytes per parameter, 92 bytes in all. A change in this
    // length means a change in the saved format.
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(data)), 12 + 10 * 8);

    // Into another unit and back into the first after changes: no clamp, exact bits.
    ASSERT_EQ(restoreState(b.get(), state), noErr);
    // Overwriting the first unit makes its later match proof of the restore and not of values it
    // still held from before the save.
    for (AudioUnitParameterID id = 0; id < 10; ++id) a.setParameter(id, 0.5f);
    ASSERT_EQ(restoreState(a.get(), state), noErr);
    for (AudioUnitParameterID id = 0; id < 10; ++id) {
        EXPECT_EQ(bitsOf(a.parameter(id)), bitsOf(kStoredValues[id])) << "id " << id;
        EXPECT_EQ(bitsOf(b.parameter(id)), bitsOf(kStoredValues[id])) << "id " << id;
    }
    CFRelease(state);
}

// Builds a class information dictionary like the unit's, with one thing changed.
CFMutableDictionaryRef stateWith(const char* changedKey, CFTypeRef changedValue,
                                 CFDictionaryRef from) {
    // The standard callbacks make the dictionary retain what is put in it. The caller keeps its
    // own reference to the changed value and must release both that and the returned dictionary.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    for (const char* key : {"version", "type", "subtype", "manufacturer", "data", "name"}) {
        CFStringRef k = __CFStringMakeConstantString(key);
        const bool changed = changedKey != nullptr && std::strcmp(key, changedKey) == 0;
        // A null replacement drops the key altogether, which is how the case with no data is
        // built. Keys the source lacks are skipped the same way, as a null value must not reach a
        // dictionary that retains its values.
        const void* value = changed ? changedValue : CFDictionaryGetValue(from, k);
        if (value != nullptr) CFDictionarySetValue(d, k, value);
    }
    return d;
}

TEST(AuClassInfo, DamagedStateIsRefusedAndChangesNothing) {
    Unit u;
    for (AudioUnitParameterID id = 0; id < 10; ++id) u.setParameter(id, kStoredValues[id]);
    CFDictionaryRef good = saveState(u.get());
    ASSERT_NE(good, nullptr);
    // After the good state is taken, every parameter moves to 0.25. A damaged state that is even
    // partly applied would bring back a stored value and show up.
    for (AudioUnitParameterID id = 0; id < 10; ++id) u.setParameter(id, 0.25f);

    const SInt32 otherMaker = 'Xxxx', version1 = 1;
    CFNumberRef otherMakerNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherMaker);
    CFNumberRef versionOne = CFNumberCreate(nullptr, kCFNumberSInt32Type, &version1);
    // This reference is borrowed from the saved dictionary, so it is not released here and is
    // valid only while that dictionary lives.
    const CFDataRef fullData = static_cast<CFDataRef>(CFDictionaryGetValue(good, CFSTR("data")));
    // Cutting 3 of 92 bytes leaves nine whole entries and 5 bytes of the tenth. Code that applied
    // entries while reading would change nine parameters before it noticed.
    CFDataRef truncated =
        CFDataCreate(nullptr, CFDataGetBytePtr(fullData), CFDataGetLength(fullData) - 3);
    // The last header word claims 0xFFFFFFFF entries though none follow. In 32-bit arithmetic 12 +
    // 8 * 0xFFFFFFFF wraps to 4, which looks smaller than the 12 bytes present, so a length check
    // has to avoid that overflow.
    UInt8 hugeCount[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    CFDataRef lying = CFDataCreate(nullptr, hugeCount, sizeof hugeCount);
    struct Case {
        const char* what;
        CFTypeRef state;
    } cases[] = {
        {"other manufacturer", stateWith("manufacturer", otherMakerNumber, good)},
        {"version 1", stateWith("version", versionOne, good)},
        {"no data", stateWith("data", nullptr, good)},
        {"truncated data", stateWith("data", truncated, good)},
        {"count beyond the data", stateWith("data", lying, good)},
        {"data of the wrong type", stateWith("data", CFSTR("bytes"), good)},
        {"not a dictionary", CFRetain(CFSTR("state"))},
        {"null", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restoreState(u.get(), c.state), kAudioUnitErr_InvalidPropertyValue) << c.what;
        for (AudioUnitParameterID id = 0; id < 10; ++id)
            EXPECT_EQ(u.parameter(id), 0.25f) << c.what << ", id " << id;
        // Each case owns one reference to its state. The constant string was retained in the table
        // to fit this rule, and null is skipped because CFRelease does not accept it.
        if (c.state != nullptr) CFRelease(c.state);
    }
    CFRelease(otherMakerNumber);
    CFRelease(versionOne);
    CFRelease(truncated);
    CFRelease(lying);
    CFRelease(good);
}

// The number copies the value during the call, so the address of a by-value argument is enough.
// The caller owns the result of each of these three helpers.
CFNumberRef float64Number(double v) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v); }
CFNumberRef float32Number(float v) { return CFNumberCreate(nullptr, kCFNumberFloat32Type, &v); }
CFNumberRef int64Number(SInt64 v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); }

// The version, type, subtype and manufacturer of a state are 32-bit codes. A
// number of any type that converts to the unit's code exactly is that code; a
// number that does not (out of range, NaN, a fraction lost, a 64-bit value
// beyond 32 bits) is refused with kAudioUnitErr_InvalidPropertyValue and the
// parameters keep their values.
TEST(AuClassInfo, IdentityNumbersMustConvertToTheCodesExactly) {
    Unit u;
    for (AudioUnitParameterID id = 0; id < 10; ++id) u.setParameter(id, kStoredValues[id]);
    CFDictionaryRef good = saveState(u.get());
    ASSERT_NE(good, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each identity field is put through the whole set of numbers while the other three keep their
    // good values, so a refusal can come only from the field under test.
    const struct Field {
        const char* key;
        SInt32 code;
    } fields[] = {{"version", 0},
                  {"type", SInt32('aufx')},
                  {"subtype", SInt32('Tdrl')},
                  {"manufacturer", SInt32('Qlwk')}};
    for (const Field& f : fields) {
        // The table is rebuilt for each field because several numbers derive from its code. For
        // version 0, code+2^32 is 4294967296, whose low 32 bits are 0, so plain truncation would
        // wrongly accept it; 0.5 would likewise truncate to 0. Negative zero equals 0 and is
        // therefore accepted for the version alone.
        const struct Case {
            const char* what;
            CFNumberRef number;
            OSStatus expected;
        } cases[] = {
            {"float64 1e10", float64Number(1e10), kAudioUnitErr_InvalidPropertyValue},
            {"float64 NaN", float64Number(nan), kAudioUnitErr_InvalidPropertyValue},
            {"float64 max", float64Number(DBL_MAX), kAudioUnitErr_InvalidPropertyValue},
            {"float64 -max", float64Number(-DBL_MAX), kAudioUnitErr_InvalidPropertyValue},
            {"float64 -infinity", float64Number(-infinity), kAudioUnitErr_InvalidPropertyValue},
            {"float64 2^31", float64Number(2147483648.0), kAudioUnitErr_InvalidPropertyValue},
            {"float64 -2^31-1", float64Number(-2147483649.0), kAudioUnitErr_InvalidPropertyValue},
            {"float64 code+0.5", float64Number(f.code + 0.5), kAudioUnitErr_InvalidPropertyValue},
            {"float32 NaN", float32Number(std::nanf("")), kAudioUnitErr_InvalidPropertyValue},
            {"int64 code+2^32", int64Number(f.code + 0x100000000LL),
             kAudioUnitErr_InvalidPropertyValue},
            {"int64 code-2^32", int64Number(f.code - 0x100000000LL),
             kAudioUnitErr_InvalidPropertyValue},
            {"float64 -0", float64Number(-0.0),
             f.code == 0 ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidPropertyValue)},
            {"float64 code", float64Number(f.code), noErr},
            {"int64 code", int64Number(f.code), noErr},
        };
        for (const Case& c : cases) {
            ASSERT_NE(c.number, nullptr);
            CFMutableDictionaryRef state = stateWith(f.key, c.number, good);
            // The parameters are reset before every case, since an accepted state leaves the
            // stored values behind and would spoil the next refusal check.
            for (AudioUnitParameterID id = 0; id < 10; ++id) u.setParameter(id, 0.25f);
            EXPECT_EQ(restoreState(u.get(), state), c.expected) << f.key << ": " << c.what;
            for (AudioUnitParameterID id = 0; id < 10; ++id)
                EXPECT_EQ(bitsOf(u.parameter(id)),
                          bitsOf(c.expected == noErr ? kStoredValues[id] : 0.25f))
                    << f.key << ": " << c.what << ", id " << id;
            // The dictionary holds its own reference to the number, so both are released, in
            // either order.
            CFRelease(state);
            CFRelease(c.number);
        }
    }
    CFRelease(good);
}

}  // namespace
}  // namespace tandrel::test
