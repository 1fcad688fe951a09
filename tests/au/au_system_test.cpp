// The system stand-in's packing: every host-side call reaches a component's
// entry routine as the Component Manager packs it, with the public selector
// number, the instance in its slot and each argument in a slot of its own.
// Its numbers: each converts to every type it is asked for, saying whether
// the value came through unchanged.

#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "ComponentBase.h"

namespace {

// What the recording component saw of its last call.
struct Seen {
    SInt16 what = 0;
    UInt8 paramSize = 0;
    // The value the entry routine gets beside the parameter block. After the open call it is what
    // SetComponentInstanceStorage stored.
    Handle storage = nullptr;
    ComponentInstance instance = nullptr;
    std::vector<long> arguments;  // first argument first
};
Seen gSeen;

// Each call replaces the whole record, so a test must look at gSeen before it makes the next call.
// The routine copies slots and never follows the pointers in them.
ComponentResult recordingEntry(ComponentParameters* cp, Handle storage) {
    // paramSize is in bytes and leaves out the instance, so there is one slot more than count.
    const std::size_t count = cp->paramSize / sizeof(long);
    const long* slots = reinterpret_cast<const long*>(reinterpret_cast<const char*>(cp) +
                                                      offsetof(ComponentParameters, params));
    gSeen = Seen{};
    gSeen.what = cp->what;
    gSeen.paramSize = cp->paramSize;
    gSeen.storage = storage;
#if __LP64__
    // Here the instance comes first and the arguments follow in order. For AudioUnitReset(unit, 0,
    // 2) count is 2 and the slots are unit, 0, 2.
    std::memcpy(&gSeen.instance, &slots[0], sizeof gSeen.instance);
    for (std::size_t i = 0; i < count; ++i) gSeen.arguments.push_back(slots[i + 1]);
#else
    // Here the arguments lie last first and the instance comes after them. The same Reset call
    // gives the slots 2, 0, unit, so they are read backwards from count - 1 to record the first
    // argument first.
    std::memcpy(&gSeen.instance, &slots[count], sizeof gSeen.instance);
    for (std::size_t i = 0; i < count; ++i) gSeen.arguments.push_back(slots[count - 1 - i]);
#endif
    if (cp->what == kComponentOpenSelect) {
        // The open call carries the new instance as its only parameter.
        SetComponentInstanceStorage(gSeen.instance, reinterpret_cast<Handle>(&gSeen));
        return noErr;
    }
    // The result depends on the selector, so a caller that gets it back shows both that the right
    // routine ran and that its result was passed through unchanged.
    return 1000 + cp->what;
}

template <class T>
long slotOf(T value) {
    // The slot starts at zero, so the bytes a smaller value does not fill are compared as zero.
    // 1.5f keeps its bit pattern, 0x3FC00000 on a little-endian machine, and is not converted to
    // the integer 1. The value must not be larger than a long.
    long slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    return slot;
}

TEST(AuSystemPacking, HostCallsArePackedWithTheirSelectorsAndArguments) {
    ComponentDescription d{'aufx', 'Rcrd', 'Test', 0, 0};
    const Component recorder = RegisterComponent(&d, &recordingEntry, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    AudioUnit unit = nullptr;
    // Opening already runs the entry routine, so gSeen is filled before the first Audio Unit call.
    // A result other than noErr from the routine would make the open fail, which is why it treats
    // that selector apart.
    ASSERT_EQ(OpenAComponent(recorder, &unit), noErr);
    EXPECT_EQ(gSeen.what, kComponentOpenSelect);
    EXPECT_EQ(gSeen.instance, unit);
    EXPECT_EQ(GetComponentInstanceStorage(unit), reinterpret_cast<Handle>(&gSeen));

    UInt32 size = 0;
    Boolean writable = 0;
    float value = 0.0f;
    AudioBufferList list{};
    AudioTimeStamp time{};
    AudioUnitRenderActionFlags flags = 0;
    const char data[4] = {};
    AudioUnitParameterEvent event{};
    struct Case {
        const char* name;
        SInt16 selector;
        // The expected arguments leave out the unit, which is checked as the instance. An empty
        // list also means a paramSize of 0.
        std::vector<long> arguments;
        std::function<OSStatus()> call;
    } cases[] = {
        {"Initialize", 0x0001, {}, [&] { return AudioUnitInitialize(unit); }},
        {"Uninitialize", 0x0002, {}, [&] { return AudioUnitUninitialize(unit); }},
        {"GetPropertyInfo",
         0x0003,
         {8, 1, 0, slotOf(&size), slotOf(&writable)},
         [&] { return AudioUnitGetPropertyInfo(unit, 8, 1, 0, &size, &writable); }},
        {"GetProperty",
         0x0004,
         {14, 0, 3, slotOf(&value), slotOf(&size)},
         [&] { return AudioUnitGetProperty(unit, 14, 0, 3, &value, &size); }},
        {"SetProperty",
         0x0005,
         {21, 0, 0, slotOf(&data[0]), 4},
         [&] { return AudioUnitSetProperty(unit, 21, 0, 0, data, 4); }},
        {"GetParameter",
         0x0006,
         {9, 0, 0, slotOf(&value)},
         [&] { return AudioUnitGetParameter(unit, 9, 0, 0, &value); }},
        {"SetParameter",
         0x0007,
         {3, 0, 0, slotOf(1.5f), 17},
         [&] { return AudioUnitSetParameter(unit, 3, 0, 0, 1.5f, 17); }},
        {"Reset", 0x0009, {0, 2}, [&] { return AudioUnitReset(unit, 0, 2); }},
        {"Render",
         0x000E,
         {slotOf(&flags), slotOf(&time), 0, 512, slotOf(&list)},
         [&] { return AudioUnitRender(unit, &flags, &time, 0, 512, &list); }},
        {"ScheduleParameters",
         0x0011,
         {slotOf(&event), 1},
         [&] { return AudioUnitScheduleParameters(unit, &event, 1); }},
    };
    for (const Case& c : cases) {
        // The call comes first, since the checks after it read what it recorded.
        EXPECT_EQ(c.call(), 1000 + c.selector) << c.name;
        EXPECT_EQ(gSeen.what, c.selector) << c.name;
        EXPECT_EQ(gSeen.instance, unit) << c.name;
        EXPECT_EQ(gSeen.storage, reinterpret_cast<Handle>(&gSeen)) << c.name;
        // Each argument takes a whole slot whatever its type. Render has five, so paramSize is 40
        // where a long has 8 bytes.
        EXPECT_EQ(gSeen.paramSize, c.arguments.size() * sizeof(long)) << c.name;
        EXPECT_EQ(gSeen.arguments, c.arguments) << c.name;
    }

    // The Component Manager's own selectors are negative: the version call is -4, so the result is
    // 996.
    EXPECT_EQ(GetComponentVersion(unit), 1000 + kComponentVersionSelect);
    EXPECT_EQ(ComponentFunctionImplemented(unit, 0x000E), 1000 + kComponentCanDoSelect);
    // The selector asked about travels as an SInt16, so the expected slot is built from that type.
    EXPECT_EQ(gSeen.arguments, std::vector<long>{slotOf(SInt16(0x000E))});
    // CloseComponent returns the 16-bit OSErr, so the expected value is narrowed in the same way.
    // It comes last because the instance may not be used afterwards.
    EXPECT_EQ(CloseComponent(unit), OSErr(1000 + kComponentCloseSelect));
    EXPECT_EQ(gSeen.what, kComponentCloseSelect);
}

TEST(AuSystemPacking, UnknownComponentsAndInstancesAreRefused) {
    // Starts as a non-null value so that the null found after the refused open must have been
    // written by it.
    AudioUnit unit = reinterpret_cast<AudioUnit>(0x1);
    EXPECT_EQ(OpenAComponent(nullptr, &unit), invalidComponentID);
    EXPECT_EQ(unit, nullptr);
    ComponentDescription none{'aufx', 'None', 'None', 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &none), nullptr);
    // Without an entry routine there is nothing to call, so registration gives no component.
    EXPECT_EQ(RegisterComponent(&none, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(AudioUnitReset(nullptr, 0, 0), badComponentInstance);
    EXPECT_EQ(CloseComponent(nullptr), OSErr(badComponentInstance));
}

// A number as a host creates it: of one of the four types, from a value.
struct NumberSource {
    // Decides which of the next two fields counts: integer for the two integer types, real for the
    // two floating-point types. The other one is 0.
    CFNumberType type;
    SInt64 integer;
    double real;
};
NumberSource int32Number(SInt32 v) { return {kCFNumberSInt32Type, v, 0.0}; }
NumberSource int64Number(SInt64 v) { return {kCFNumberSInt64Type, v, 0.0}; }
// A float fits a double exactly, so create gets the same number back when it narrows it again.
NumberSource float32Number(float v) { return {kCFNumberFloat32Type, 0, v}; }
NumberSource float64Number(double v) { return {kCFNumberFloat64Type, 0, v}; }

// The caller owns the number returned and has to release it. The locals may go out of scope on
// return because CFNumberCreate copies the value it is pointed to.
CFNumberRef create(const NumberSource& n) {
    const SInt32 i32 = static_cast<SInt32>(n.integer);
    const float f32 = static_cast<float>(n.real);
    const void* value = n.type == kCFNumberSInt32Type    ? static_cast<const void*>(&i32)
                        : n.type == kCFNumberSInt64Type  ? static_cast<const void*>(&n.integer)
                        : n.type == kCFNumberFloat32Type ? static_cast<const void*>(&f32)
                                                         : static_cast<const void*>(&n.real);
    return CFNumberCreate(nullptr, n.type, value);
}

// What a conversion should give: whether it is exact, and the value stored.
template <class T>
struct Converted {
    // Compared with the Boolean that CFNumberGetValue returns. False does not mean that nothing
    // was stored: value is still expected in the buffer.
    bool exact;
    T value;
};

struct NumberConversion {
    const char* what;
    NumberSource source;
    // From int64 2^31 this is 2147483647 and inexact, one less than the source. From -2.75 it is
    // -2. From -0.0 it is 0 and counts as exact, although the sign is gone.
    Converted<SInt32> toInt32;
    Converted<SInt64> toInt64;
    // A float has 24 significant bits, so 2^24+1 becomes 16777216 and is inexact. A finite value
    // out of range ends at FLT_MAX, while infinity and NaN carry over and count as exact.
    Converted<float> toFloat32;
    // A double has 53 significant bits: 2^53+1 becomes 2^53, and the largest int64 becomes 2^63,
    // both inexact.
    Converted<double> toFloat64;
};

constexpr SInt32 kInt32Max = std::numeric_limits<SInt32>::max();
constexpr SInt32 kInt32Min = std::numeric_limits<SInt32>::min();
constexpr SInt64 kInt64Max = std::numeric_limits<SInt64>::max();
constexpr SInt64 kInt64Min = std::numeric_limits<SInt64>::min();
// Both are exact as doubles and lie one above the largest SInt32 and SInt64, so they are the first
// whole numbers that saturate.
constexpr double kTwo31 = 2147483648.0, kTwo63 = 9223372036854775808.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Integers are kept as the nearest value of the asked type, saturated at its
// ends; reals towards zero, NaN as 0.
const NumberConversion kConversions[] = {
    {"int32 7", int32Number(7), {true, 7}, {true, 7}, {true, 7.0f}, {true, 7.0}},
    {"int32 -2^31",
     int32Number(kInt32Min),
     {true, kInt32Min},
     {true, kInt32Min},
     {true, -2147483648.0f},
     {true, -kTwo31}},
    {"int32 2^24+1",
     int32Number(16777217),
     {true, 16777217},
     {true, 16777217},
     {false, 16777216.0f},
     {true, 16777217.0}},
    {"int64 2^31",
     int64Number(2147483648LL),
     {false, kInt32Max},
     {true, 2147483648LL},
     {true, 2147483648.0f},
     {true, kTwo31}},
    {"int64 -2^31-1",
     int64Number(-2147483649LL),
     {false, kInt32Min},
     {true, -2147483649LL},
     {false, -2147483648.0f},
     {true, -2147483649.0}},
    {"int64 2^32+'aufx'",
     int64Number(0x161756678LL),
     {false, kInt32Max},
     {true, 0x161756678LL},
     {false, 5930051072.0f},
     {true, 5930051192.0}},
    {"int64 max",
     int64Number(kInt64Max),
     {false, kInt32Max},
     {true, kInt64Max},
     {false, 9223372036854775808.0f},
     {false, kTwo63}},
    {"int64 min",
     int64Number(kInt64Min),
     {false, kInt32Min},
     {true, kInt64Min},
     {true, -9223372036854775808.0f},
     {true, -kTwo63}},
    {"int64 2^53+1",
     int64Number(9007199254740993LL),
     {false, kInt32Max},
     {true, 9007199254740993LL},
     {false, 9007199254740992.0f},
     {false, 9007199254740992.0}},
    {"float64 1e10",
     float64Number(1e10),
     {false, kInt32Max},
     {true, 10000000000LL},
     {true, 1e10f},
     {true, 1e10}},
    {"float64 NaN",
     float64Number(kNaN),
     {false, 0},
     {false, 0},
     {true, std::nanf("")},
     {true, kNaN}},
    {"float64 max",
     float64Number(DBL_MAX),
     {false, kInt32Max},
     {false, kInt64Max},
     {false, FLT_MAX},
     {true, DBL_MAX}},
    {"float64 -max",
     float64Number(-DBL_MAX),
     {false, kInt32Min},
     {false, kInt64Min},
     {false, -FLT_MAX},
     {true, -DBL_MAX}},
    {"float64 infinity",
     float64Number(kInf),
     {false, kInt32Max},
     {false, kInt64Max},
     {true, std::numeric_limits<float>::infinity()},
     {true, kInf}},
    {"float64 -0", float64Number(-0.0), {true, 0}, {true, 0}, {true, -0.0f}, {true, -0.0}},
    {"float64 1.5", float64Number(1.5), {false, 1}, {false, 1}, {true, 1.5f}, {true, 1.5}},
    {"float64 -2.75",
     float64Number(-2.75),
     {false, -2},
     {false, -2},
     {true, -2.75f},
     {true, -2.75}},
    {"float64 0.1", float64Number(0.1), {false, 0}, {false, 0}, {false, 0.1f}, {true, 0.1}},
    {"float64 2^31",
     float64Number(kTwo31),
     {false, kInt32Max},
     {true, 2147483648LL},
     {true, 2147483648.0f},
     {true, kTwo31}},
    {"float64 2^31-0.5",
     float64Number(2147483647.5),
     {false, kInt32Max},
     {false, 2147483647LL},
     {false, 2147483648.0f},
     {true, 2147483647.5}},
    {"float64 -2^31",
     float64Number(-kTwo31),
     {true, kInt32Min},
     {true, kInt32Min},
     {true, -2147483648.0f},
     {true, -kTwo31}},
    {"float64 -2^31-1",
     float64Number(-2147483649.0),
     {false, kInt32Min},
     {true, -2147483649LL},
     {false, -2147483648.0f},
     {true, -2147483649.0}},
    {"float64 2^63",
     float64Number(kTwo63),
     {false, kInt32Max},
     {false, kInt64Max},
     {true, 9223372036854775808.0f},
     {true, kTwo63}},
    {"float64 -2^63",
     float64Number(-kTwo63),
     {false, kInt32Min},
     {true, kInt64Min},
     {true, -9223372036854775808.0f},
     {true, -kTwo63}},
    {"float64 'aufx'",
     float64Number(1635083896.0),
     {true, 0x61756678},
     {true, 0x61756678},
     {false, 1635083904.0f},
     {true, 1635083896.0}},
    {"float32 1e10",
     float32Number(1e10f),
     {false, kInt32Max},
     {true, 10000000000LL},
     {true, 1e10f},
     {true, 1e10}},
    {"float32 NaN",
     float32Number(std::nanf("")),
     {false, 0},
     {false, 0},
     {true, std::nanf("")},
     {true, kNaN}},
    {"float32 -0.5", float32Number(-0.5f), {false, 0}, {false, 0}, {true, -0.5f}, {true, -0.5}},
    {"float32 max",
     float32Number(FLT_MAX),
     {false, kInt32Max},
     {false, kInt64Max},
     {true, FLT_MAX},
     {true, double(FLT_MAX)}},
};

template <class T>
std::uint64_t bitPattern(T value) {
    // Zero-extending to 64 bits gives float and double one result type. Unlike ==, the comparison
    // tells -0.0 from 0.0, which the table relies on.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Converts into a guarded buffer: only the asked type's bytes are written.
template <class T>
void expectConversion(CFNumberRef number, CFNumberType type, const Converted<T>& expected,
                      const std::string& what) {
    unsigned char buffer[16];
    std::memset(buffer, 0x5A, sizeof buffer);
    const Boolean exact = CFNumberGetValue(number, type, buffer);
    T value;
    // Copied out because a byte buffer need not be aligned for T.
    std::memcpy(&value, buffer, sizeof value);
    EXPECT_EQ(bool(exact), expected.exact) << what;
    if constexpr (std::is_floating_point_v<T>) {
        // A NaN has many bit patterns, so being NaN is enough; other values must match to the bit.
        if (std::isnan(expected.value))
            EXPECT_TRUE(std::isnan(value)) << what;
        else
            EXPECT_EQ(bitPattern(value), bitPattern(expected.value)) << what << ": " << value;
    } else {
        EXPECT_EQ(value, expected.value) << what;
    }
    // For a four-byte type bytes 4 to 15 must still be 0x5A, for an eight-byte type bytes 8 to 15.
    for (std::size_t i = sizeof value; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x5A) << what;
}

TEST(AuSystemNumbers, ConvertToEveryTypeSayingWhetherTheValueIsKept) {
    for (const NumberConversion& c : kConversions) {
        CFNumberRef number = create(c.source);
        ASSERT_NE(number, nullptr) << c.what;
        const std::string what = c.what;
        expectConversion(number, kCFNumberSInt32Type, c.toInt32, what + " as int32");
        expectConversion(number, kCFNumberSInt64Type, c.toInt64, what + " as int64");
        expectConversion(number, kCFNumberFloat32Type, c.toFloat32, what + " as float32");
        expectConversion(number, kCFNumberFloat64Type, c.toFloat64, what + " as float64");
        SInt32 untouched = 77;
        // A type the number does not know is refused, and the caller's variable keeps its 77.
        EXPECT_FALSE(CFNumberGetValue(number, 99, &untouched)) << what;
        EXPECT_EQ(untouched, 77) << what;
        CFRelease(number);
    }
}

}  // namespace

// A component built on the SDK's entry template: its entry routine has the
// Component Manager's routine type, so it is registered without a cast and
// every call reaches it through a pointer of its own type.
class ProbeComponent : public ComponentBase {
public:
    using ComponentBase::ComponentBase;
    // This reaches the host as the result of GetComponentVersion, so the test can tell that the
    // call went through the entry routine into this class.
    OSStatus Version() override { return 0x00020003; }
};

COMPONENT_ENTRY(ProbeComponent)

TEST(AuSystemEntry, SdkEntryRoutineHasTheComponentManagersType) {
    ComponentDescription d{'aufx', 'Prob', 'Test', 0, 0};
    // The missing cast is part of the test: a routine of another type would stop the build at this
    // line.
    const ComponentRoutineUPP entry = &ProbeComponentEntry;
    const Component probe = RegisterComponent(&d, entry, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(probe, &instance), noErr);
    EXPECT_EQ(GetComponentVersion(instance), 0x00020003);
    // Unlike the recorder, which answers a close with 1000 plus its selector, a component on the
    // SDK's base closes with noErr.
    EXPECT_EQ(CloseComponent(instance), noErr);
}
