#pragma once
// Audio components as current hosts find them: from the AudioComponents
// array of each bundle's Info.plist in the component folders, each created
// through the factory function the entry names, which hands back the
// component's plug-in interface.

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueAudioComponent* AudioComponent;
typedef ComponentInstance AudioComponentInstance;

typedef struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
} AudioComponentDescription;

// A selector's method: called with the plug-in interface as self and then
// the arguments of the host-side call of the same selector.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// What a factory returns; self is the address of this record.
typedef struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    OSStatus (*Close)(void* self);
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
} AudioComponentPlugInInterface;

typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(
    const AudioComponentDescription* inDesc);

// Matches as the Component Manager does: 0 in the type, subtype or
// manufacturer of inDesc matches any.
AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc);
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);
OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc);
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);
// The registered name; the caller releases it.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName);

#ifdef __cplusplus
}
#endif
