// The module's factory, one static object that hands out the one class, and
// the entry points hosts look up by name.

#include <new>

#include "params/PluginIdentity.h"
#include "vst3/ClassInfo.h"
#include "vst3/Tandrel.h"
#include "vst3/sdk/Vst3Factory.h"
#include "vst3/sdk/Vst3Strings.h"

#if defined(_WIN32)
#define TANDREL_ENTRY extern "C"
#else
#define TANDREL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace tandrel {
namespace {

using namespace vst3;

// The three generations of class records share their field names; the
// wide one holds its texts in UTF-16.
template <class Info>
void describeClass(Info& info) {
    std::memcpy(info.cid, kVst3ClassId.data(), kVst3ClassId.size());
    info.cardinality = kManyInstances;
    copyText(info.category, kVst3Category);
    copyText(info.name, kEffectName);
}

template <class Info>
void describeClassFully(Info& info) {
    describeClass(info);
    info.classFlags = 0;  // one object, not distributable
    copyText(info.subCategories, kVst3SubCategories);
    copyText(info.vendor, kVendorName);
    copyText(info.version, kVersionText);
    copyText(info.sdkVersion, kVst3InterfaceVersion);
}

class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (!sameId(iid, FUnknown::iid) && !sameId(iid, IPluginFactory::iid) &&
            !sameId(iid, IPluginFactory2::iid) && !sameId(iid, IPluginFactory3::iid))
            return kNoInterface;
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    // The factory lives as long as the module: the count is only reported.
    uint32 PLUGIN_API addRef() override { return references.fetch_add(1) + 1; }
    uint32 PLUGIN_API release() override { return references.fetch_sub(1) - 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        copyText(info->vendor, kVendorName);
        copyText(info->url, "");
        copyText(info->email, "");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        describeClass(*info);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr) return kInvalidArgument;
        if (!sameId(cid, kVst3ClassId)) return kNoInterface;
        TandrelVst3* plugin = new (std::nothrow) TandrelVst3();
        if (plugin == nullptr) return kOutOfMemory;
        const tresult result = plugin->queryInterface(iid, obj);
        plugin->release();  // the caller's reference, if any, remains
        return result;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        describeClassFully(*info);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        describeClassFully(*info);
        return kResultOk;
    }

    // The plug-in asks its host for nothing, so the context is not kept.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    std::atomic<uint32> references{1};
};

Factory factory;

}  // namespace
}  // namespace tandrel

// Each call hands the host one more reference, which it releases.
TANDREL_ENTRY vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
    tandrel::factory.addRef();
    return &tandrel::factory;
}

// The module needs no set-up or tear-down; the entries answer that it is ready.
#if defined(_WIN32)
TANDREL_ENTRY bool PLUGIN_API InitDll() { return true; }
TANDREL_ENTRY bool PLUGIN_API ExitDll() { return true; }
#elif defined(__APPLE__)
TANDREL_ENTRY bool bundleEntry(vst3::CFBundleRef) { return true; }
TANDREL_ENTRY bool bundleExit() { return true; }
#else
TANDREL_ENTRY bool ModuleEntry(void*) { return true; }
TANDREL_ENTRY bool ModuleExit() { return true; }
#endif
