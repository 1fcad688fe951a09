// The library's entry: VSTPluginMain, exported a second time as main for
// hosts that look for the older name, and on Windows the load notification.

#include <cstring>
#include <new>

#include "vst/Tandrel.h"

#if defined(_WIN32)
#include <windows.h>
#define TANDREL_ENTRY extern "C"
#else
#define TANDREL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The host answers 0 to the version query when it is too old for VST 2.
vst::AEffect* createEffect(vst::audioMasterCallback audioMaster) {
    if (audioMaster == nullptr ||
        audioMaster(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    void* memory = ::operator new(sizeof(tandrel::Tandrel), std::nothrow);
    if (memory == nullptr) return nullptr;
    // Any field the constructor leaves alone starts as zero.
    std::memset(memory, 0, sizeof(tandrel::Tandrel));
    try {
        return (new (memory) tandrel::Tandrel(audioMaster))->getAeffect();
    } catch (...) {
        ::operator delete(memory);
        return nullptr;
    }
}

}  // namespace

TANDREL_ENTRY vst::AEffect* VSTCALLBACK VSTPluginMain(vst::audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}

#if defined(_WIN32)
// Tandrel.def exports the routine a second time as main.

// Nothing to set up or tear down on any notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
// The same routine under its second name; C++ reserves the name main, so the
// alias is made at the symbol level.
TANDREL_ENTRY vst::AEffect* vstMainAlias(vst::audioMasterCallback audioMaster) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
