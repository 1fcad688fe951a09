#pragma once
// The Component Manager: registering a component's entry routine, finding it
// by description, opening and closing instances, and the per-instance storage
// that the component's own code keeps its object in.

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef SInt32 ComponentResult;

typedef struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
} ComponentDescription;

// The packed call a component's entry routine receives. On 64-bit systems
// params[0] holds the instance and the call's arguments follow in order;
// on 32-bit systems the arguments come last-first and the instance last.
// Every argument takes one slot of the size of a long, its value at the
// start of the slot.
typedef struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
#if __LP64__
    UInt32 padding;
#endif
    long params[1];
} ComponentParameters;

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* cp,
                                                   Handle componentStorage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

enum {
    kAnyComponentType = 0,
    kAnyComponentSubType = 0,
    kAnyComponentManufacturer = 0,
    kAnyComponentFlagsMask = 0,
};

enum {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
};

enum {
    invalidComponentID = -3000,
    badComponentInstance = (SInt32)0x80008001,
    badComponentSelector = (SInt32)0x80008002,
};

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint,
                            SInt16 global, Handle componentName, Handle componentInfo,
                            Handle componentIcon);
Component FindNextComponent(Component aComponent, ComponentDescription* looking);
// Also accepts an open instance in place of the component, as the classic
// Component Manager does.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance aComponentInstance);
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);
Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance);
// The instance's version, through its version selector.
SInt32 GetComponentVersion(ComponentInstance ci);
// Whether the instance answers a selector, through its can-do selector.
SInt32 ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber);
// Packs nothing itself: hands an already packed call to the instance's entry
// routine with the instance's storage.
ComponentResult CallComponentDispatch(ComponentParameters* cp);

#ifdef __cplusplus
}
#endif
