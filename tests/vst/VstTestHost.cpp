/*
 * Loads a plug-in library, creates an effect through its exported entry, and forwards calls to the
 * function pointers in the returned record. Calls the plug-in makes back to the host arrive in a
 * plain callback, which logs them in one process-wide list for tests to inspect. A library must
 * outlive the instances made from it, because their code lives there and an instance holds no
 * reference to it.
 */
#include "VstTestHost.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tandrel::vsthost {

std::vector<HostCall>& hostCalls() {
    // Built on first use and returned by reference, so callers can clear it between checks.
    static std::vector<HostCall> calls;
    return calls;
}

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                   void*, float) {
    hostCalls().push_back({opcode, index, value});
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

VstIntPtr VSTCALLBACK tooOldHostCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

std::string nativePath(const std::string& path) {
#if defined(_WIN32)
    // "/tmp/a.f32" becomes "Z:\tmp\a.f32"; relative paths pass unchanged.
    if (!path.empty() && path[0] == '/') {
        std::string windowsPath = "Z:" + path;
        for (char& c : windowsPath)
            if (c == '/') c = '\\';
        return windowsPath;
    }
#endif
    return path;
}

PluginLibrary::PluginLibrary(const std::string& path) {
#if defined(_WIN32)
    handle = reinterpret_cast<void*>(LoadLibraryA(nativePath(path).c_str()));
#else
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    // Throwing from the constructor means the destructor does not run, so a null handle is never
    // closed.
    if (handle == nullptr) throw std::runtime_error("cannot load " + path);
}

PluginLibrary::~PluginLibrary() {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

EntryProc PluginLibrary::entry(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<EntryProc>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name)));
#else
    return reinterpret_cast<EntryProc>(dlsym(handle, name));
#endif
}

PluginInstance::PluginInstance(const PluginLibrary& library, vst::audioMasterCallback callback) {
    const EntryProc main = library.entry("VSTPluginMain");
    // A missing entry and an entry that returns null end in the same exception. The plug-in may
    // already call back during this call.
    record = main != nullptr ? main(callback) : nullptr;
    if (record == nullptr) throw std::runtime_error("VSTPluginMain returned no effect");
}

PluginInstance::~PluginInstance() { dispatch(vst::effClose); }

VstIntPtr PluginInstance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

void PluginInstance::processReplacing(float* inL, float* inR, float* outL, float* outR,
                                      VstInt32 frames) {
    float* inputs[] = {inL, inR};
    float* outputs[] = {outL, outR};
    record->processReplacing(record, inputs, outputs, frames);
}

void PluginInstance::processDoubleReplacing(double* inL, double* inR, double* outL, double* outR,
                                            VstInt32 frames) {
    double* inputs[] = {inL, inR};
    double* outputs[] = {outL, outR};
    record->processDoubleReplacing(record, inputs, outputs, frames);
}

}  // namespace tandrel::vsthost
