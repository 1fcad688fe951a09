#pragma once
// The records behind components and their instances, shared by the
// Component Manager and the audio component calls. Both records start with
// a tag, so a call that takes a component can also be handed an instance, as
// the classic Component Manager allows. An instance belongs to one route:
// a registered component's entry routine, or a plug-in interface from a
// bundle's factory.

#include <AudioUnit/AudioComponent.h>
#include <CoreServices/CoreServices.h>

#include <cstring>

enum class RecordTag : UInt32 { Component = 0x636F6D70, Instance = 0x696E7374, Closed = 0 };

struct ComponentRecord {
    RecordTag tag = RecordTag::Component;
    ComponentDescription description{};
    ComponentRoutineUPP entry = nullptr;
};

struct ComponentInstanceRecord {
    RecordTag tag = RecordTag::Instance;
    ComponentRecord* component = nullptr;  // the Component Manager's route
    Handle storage = nullptr;
    AudioComponent audioComponent = nullptr;  // the plug-in route
    AudioComponentPlugInInterface* plugIn = nullptr;
};

inline RecordTag tagOf(const void* record) {
    RecordTag tag;
    std::memcpy(&tag, record, sizeof tag);
    return tag;
}

inline bool isOpenInstance(ComponentInstance ci) {
    return ci != nullptr && tagOf(ci) == RecordTag::Instance;
}

// The plug-in interface of an open instance of the plug-in route, or null.
inline AudioComponentPlugInInterface* plugInOf(ComponentInstance ci) {
    return isOpenInstance(ci) ? ci->plugIn : nullptr;
}
