#pragma once
// A small VST 2.4 host of our own: it loads a plug-in library (dlopen, or
// LoadLibrary in a Windows build) and speaks to the plug-in only through the
// AEffect record and its dispatcher, as a real host does.

#include <string>
#include <vector>

#include "vst/sdk/AEffect.h"

namespace tandrel::vsthost {

using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

// One call the plug-in made to the host.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
};

// Every call made to hostCallback since the last clear; single-threaded use.
std::vector<HostCall>& hostCalls();

// A VST 2.4 host: answers audioMasterVersion with 2400 and everything else with 0.
VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                   VstIntPtr value, void* ptr, float opt);
// A host from before VST 2: answers 0 to everything.
VstIntPtr VSTCALLBACK tooOldHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);

using EntryProc = AEffect*(VSTCALLBACK*)(vst::audioMasterCallback);

// A loaded plug-in library; unloaded on destruction.
class PluginLibrary {
public:
    // Throws std::runtime_error when the library cannot be loaded.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The exported routine of that name, or null.
    EntryProc entry(const char* name) const;

private:
    void* handle;
};

// One plug-in object, created through VSTPluginMain and closed with effClose.
class PluginInstance {
public:
    // Throws std::runtime_error when the entry returns null.
    explicit PluginInstance(const PluginLibrary& library,
                            vst::audioMasterCallback callback = hostCallback);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect& effect() { return *record; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    void processReplacing(float* inL, float* inR, float* outL, float* outR, VstInt32 frames);
    void processDoubleReplacing(double* inL, double* inR, double* outL, double* outR,
                                VstInt32 frames);

private:
    AEffect* record;
};

// A path as the platform's file calls take it: under wine an absolute Unix
// path is reached through drive Z:.
std::string nativePath(const std::string& path);

}  // namespace tandrel::vsthost
