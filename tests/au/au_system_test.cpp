// The system stand-in's packing: every host-side call reaches a component's
// entry routine as the Component Manager packs it, with the public selector
// number, the instance in its slot and each argument in a slot of its own.

#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include "ComponentBase.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// What the recording component saw of its last call.
struct Seen {
    SInt16 what = 0;
    UInt8 paramSize = 0;
    Handle storage = nullptr;
    ComponentInstance instance = nullptr;
    std::vector<long> arguments;  // first argument first
};
Seen gSeen;

ComponentResult recordingEntry(ComponentParameters* cp, Handle storage) {
    const std::size_t count = cp->paramSize / sizeof(long);
    const long* slots = reinterpret_cast<const long*>(reinterpret_cast<const char*>(cp) +
                                                      offsetof(ComponentParameters, params));
    gSeen = Seen{};
    gSeen.what = cp->what;
    gSeen.paramSize = cp->paramSize;
    gSeen.storage = storage;
#if __LP64__
    std::memcpy(&gSeen.instance, &slots[0], sizeof gSeen.instance);
    for (std::size_t i = 0; i < count; ++i) gSeen.arguments.push_back(slots[i + 1]);
#else
    std::memcpy(&gSeen.instance, &slots[count], sizeof gSeen.instance);
    for (std::size_t i = 0; i < count; ++i) gSeen.arguments.push_back(slots[count - 1 - i]);
#endif
    if (cp->what == kComponentOpenSelect) {
        // The open call carries the new instance as its only parameter.
        SetComponentInstanceStorage(gSeen.instance, reinterpret_cast<Handle>(&gSeen));
        return noErr;
    }
    return 1000 + cp->what;
}

template <class T>
long slotOf(T value) {
    long slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    return slot;
}

TEST(AuSystemPacking, HostCallsArePackedWithTheirSelectorsAndArguments) {
    ComponentDescription d{'aufx', 'Rcrd', 'Test', 0, 0};
    const Component recorder = RegisterComponent(&d, &recordingEntry, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    AudioUnit unit = nullptr;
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
        std::vector<long> arguments;
        std::function<OSStatus()> call;
    } cases[] = {
        {"Initialize", 0x0001, {}, [&] { return AudioUnitInitialize(unit); }},
        {"Uninitialize", 0x0002, {}, [&] { return AudioUnitUninitialize(unit); }},
        {"GetPropertyInfo", 0x0003, {8, 1, 0, slotOf(&size), slotOf(&writable)},
         [&] { return AudioUnitGetPropertyInfo(unit, 8, 1, 0, &size, &writable); }},
        {"GetProperty", 0x0004, {14, 0, 3, slotOf(&value), slotOf(&size)},
         [&] { return AudioUnitGetProperty(unit, 14, 0, 3, &value, &size); }},
        {"SetProperty", 0x0005, {21, 0, 0, slotOf(&data[0]), 4},
         [&] { return AudioUnitSetProperty(unit, 21, 0, 0, data, 4); }},
        {"GetParameter", 0x0006, {9, 0, 0, slotOf(&value)},
         [&] { return AudioUnitGetParameter(unit, 9, 0, 0, &value); }},
        {"SetParameter", 0x0007, {3, 0, 0, slotOf(1.5f), 17},
         [&] { return AudioUnitSetParameter(unit, 3, 0, 0, 1.5f, 17); }},
        {"Reset", 0x0009, {0, 2}, [&] { return AudioUnitReset(unit, 0, 2); }},
        {"Render", 0x000E, {slotOf(&flags), slotOf(&time), 0, 512, slotOf(&list)},
         [&] { return AudioUnitRender(unit, &flags, &time, 0, 512, &list); }},
        {"ScheduleParameters", 0x0011, {slotOf(&event), 1},
         [&] { return AudioUnitScheduleParameters(unit, &event, 1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 1000 + c.selector) << c.name;
        EXPECT_EQ(gSeen.what, c.selector) << c.name;
        EXPECT_EQ(gSeen.instance, unit) << c.name;
        EXPECT_EQ(gSeen.storage, reinterpret_cast<Handle>(&gSeen)) << c.name;
        EXPECT_EQ(gSeen.paramSize, c.arguments.size() * sizeof(long)) << c.name;
        EXPECT_EQ(gSeen.arguments, c.arguments) << c.name;
    }

    EXPECT_EQ(GetComponentVersion(unit), 1000 + kComponentVersionSelect);
    EXPECT_EQ(ComponentFunctionImplemented(unit, 0x000E), 1000 + kComponentCanDoSelect);
    EXPECT_EQ(gSeen.arguments, std::vector<long>{slotOf(SInt16(0x000E))});
    EXPECT_EQ(CloseComponent(unit), OSErr(1000 + kComponentCloseSelect));
    EXPECT_EQ(gSeen.what, kComponentCloseSelect);
}

TEST(AuSystemPacking, UnknownComponentsAndInstancesAreRefused) {
    AudioUnit unit = reinterpret_cast<AudioUnit>(0x1);
    EXPECT_EQ(OpenAComponent(nullptr, &unit), invalidComponentID);
    EXPECT_EQ(unit, nullptr);
    ComponentDescription none{'aufx', 'None', 'None', 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &none), nullptr);
    EXPECT_EQ(RegisterComponent(&none, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(AudioUnitReset(nullptr, 0, 0), badComponentInstance);
    EXPECT_EQ(CloseComponent(nullptr), OSErr(badComponentInstance));
}

}  // namespace

// A component built on the SDK's entry template: its entry routine has the
// Component Manager's routine type, so it is registered without a cast and
// every call reaches it through a pointer of its own type.
class ProbeComponent : public ComponentBase {
public:
    using ComponentBase::ComponentBase;
    OSStatus Version() override { return 0x00020003; }
};

COMPONENT_ENTRY(ProbeComponent)

TEST(AuSystemEntry, SdkEntryRoutineHasTheComponentManagersType) {
    ComponentDescription d{'aufx', 'Prob', 'Test', 0, 0};
    const ComponentRoutineUPP entry = &ProbeComponentEntry;
    const Component probe = RegisterComponent(&d, entry, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(probe, &instance), noErr);
    EXPECT_EQ(GetComponentVersion(instance), 0x00020003);
    EXPECT_EQ(CloseComponent(instance), noErr);
}
