// A stand-in LV2 plug-in that records what a real host asks of Tandrel. Its
// bundle holds Tandrel's description under this binary's name; it loads the
// real Tandrel.so from its own folder, hands the host a descriptor of the
// same URI whose entries log and forward to the real one, and writes one line
// per call to TandrelTrace.log beside itself, the features the host offers
// at instantiation among them. Runs of identical lines are written once with
// their count, so a render of thousands of blocks stays readable.

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/hosts/TraceLog.h"

namespace {

TraceLog traceLog;
void* realLibrary = nullptr;
const LV2_Descriptor* real = nullptr;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
    traceLog.write("instantiate at %.9g Hz, process %ld", rate, static_cast<long>(getpid()));
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
        traceLog.write("  feature %s", (*f)->URI);
    LV2_Handle handle = real->instantiate(real, rate, bundle, features);
    traceLog.write("instantiate = %s", handle != nullptr ? "instance" : "null");
    return handle;
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    traceLog.write("connect_port %u%s", port, data == nullptr ? " (null)" : "");
    real->connect_port(handle, port, data);
}

void activate(LV2_Handle handle) {
    traceLog.write("activate");
    real->activate(handle);
}

void run(LV2_Handle handle, std::uint32_t frames) {
    traceLog.write("run %u", frames);
    real->run(handle, frames);
}

void deactivate(LV2_Handle handle) {
    traceLog.write("deactivate");
    real->deactivate(handle);
}

void cleanup(LV2_Handle handle) {
    traceLog.write("cleanup");
    real->cleanup(handle);
}

const void* extensionData(const char* uri) {
    const void* data = real->extension_data(uri);
    traceLog.write("extension_data %s = %s", uri, data != nullptr ? "data" : "null");
    return data;
}

LV2_Descriptor traced{};

std::string ownFolder() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ownFolder), &info);
    const std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    return path.substr(0, path.find_last_of('/') + 1);
}

// Loads the real binary beside this one, once.
bool loadReal() {
    if (real != nullptr) return true;
    const std::string folder = ownFolder();
    traceLog.open(folder + "TandrelTrace.log");
    realLibrary = dlopen((folder + TRACE_TARGET).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (realLibrary == nullptr) return false;
    const auto entry =
        reinterpret_cast<LV2_Descriptor_Function>(dlsym(realLibrary, "lv2_descriptor"));
    real = entry != nullptr ? entry(0) : nullptr;
    if (real == nullptr) return false;
    traced = {real->URI, instantiate, connectPort, activate,
              run,       deactivate,  cleanup,     extensionData};
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    const bool loaded = loadReal();
    traceLog.write("lv2_descriptor %u", index);
    return loaded && index == 0 ? &traced : nullptr;
}
