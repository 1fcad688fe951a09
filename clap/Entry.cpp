// The library's entry record clap_entry, its plug-in factory and the
// descriptor of the one plug-in.

#include <cstring>
#include <new>

#include "clap/Descriptor.h"
#include "clap/Tandrel.h"
#include "params/PluginIdentity.h"

#if defined(_WIN32)
// Tandrel.def exports the record under its plain name.
#define TANDREL_ENTRY extern "C"
#else
#define TANDREL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace tandrel {
namespace {

using namespace clap;

const clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION, kClapPluginId, kEffectName,      kVendorName,  "", "",
    "",           kVersionText,  kClapDescription, kClapFeatures};

std::uint32_t CLAP_ABI pluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* CLAP_ABI pluginDescriptor(const clap_plugin_factory*,
                                                        std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// Only our exact ID, for a host of a compatible version. The host is not
// called until the plug-in's init.
const clap_plugin* CLAP_ABI createPlugin(const clap_plugin_factory*, const clap_host* host,
                                         const char* pluginId) {
    if (host == nullptr || !clap_version_is_compatible(host->clap_version) || pluginId == nullptr ||
        std::strcmp(pluginId, kClapPluginId) != 0)
        return nullptr;
    TandrelClap* created = new (std::nothrow) TandrelClap(host, &kDescriptor);
    return created != nullptr ? created->record() : nullptr;
}

constexpr clap_plugin_factory kFactory = {pluginCount, pluginDescriptor, createPlugin};

// Nothing to set up or tear down: init and deinit may come any number of
// times, nested, and the factory works without init, as some hosts ask for
// it first.
bool CLAP_ABI entryInit(const char*) { return true; }
void CLAP_ABI entryDeinit() {}

const void* CLAP_ABI entryFactory(const char* factoryId) {
    return factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory
                                                                                       : nullptr;
}

}  // namespace
}  // namespace tandrel

TANDREL_ENTRY const clap::clap_plugin_entry clap_entry = {
    clap::CLAP_VERSION, tandrel::entryInit, tandrel::entryDeinit, tandrel::entryFactory};
