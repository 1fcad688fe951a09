// The Component Manager: a process-wide list of registered components and the
// instance records handed to hosts. The list is guarded by a lock; calls on an
// open instance take no lock, so a render reaches the component unhindered.

#include <CoreServices/CoreServices.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "InstanceRecords.h"
#include "PackedCall.h"

namespace {

// The mutex and the list below are each built on first use, so a component registered from a
// static initializer elsewhere finds both ready.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::unique_ptr<ComponentRecord>>& registry() {
    static std::vector<std::unique_ptr<ComponentRecord>> r;
    return r;
}

// The caller must hold registryMutex. Addresses alone are compared, so c is not dereferenced here.
bool isRegistered(Component c) {
    for (const auto& r : registry())
        if (r.get() == c) return true;
    return false;
}

bool matches(const ComponentDescription& have, const ComponentDescription& want) {
    if (want.componentType != kAnyComponentType && want.componentType != have.componentType)
        return false;
    if (want.componentSubType != kAnyComponentSubType &&
        want.componentSubType != have.componentSubType)
        return false;
    if (want.componentManufacturer != kAnyComponentManufacturer &&
        want.componentManufacturer != have.componentManufacturer)
        return false;
    // Only the bits set in the wanted mask count. With mask 3 and wanted flags 1, a component with
    // flags 5 matches, since 5 & 3 is 1, while one with flags 3 does not. A zero mask accepts any
    // flags.
    return (have.componentFlags & want.componentFlagsMask) ==
           (want.componentFlags & want.componentFlagsMask);
}

}  // namespace

extern "C" {

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint,
                            SInt16, Handle, Handle, Handle) {
    if (cd == nullptr || componentEntryPoint == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto record = std::unique_ptr<ComponentRecord>(new (std::nothrow) ComponentRecord);
    if (!record) return nullptr;
    record->description = *cd;
    record->entry = componentEntryPoint;
    try {
        // The list holds pointers, so its growth moves those and leaves the records where they
        // are. Nothing in this file removes an entry, so the address handed out stays valid after
        // the lock is released.
        registry().push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return registry().back().get();
}

Component FindNextComponent(Component aComponent, ComponentDescription* looking) {
    std::lock_guard<std::mutex> lock(registryMutex());
    const auto& r = registry();
    std::size_t i = 0;
    if (aComponent != nullptr) {
        while (i < r.size() && r[i].get() != aComponent) ++i;
        // Steps past the given component: found at index 1, the search resumes at 2. An address
        // that is not in the list leaves i beyond the end, so the result is null and not a restart
        // from the first entry.
        ++i;
    }
    for (; i < r.size(); ++i)
        if (looking == nullptr || matches(r[i]->description, *looking)) return r[i].get();
    return nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle, Handle, Handle) {
    if (aComponent == nullptr) return invalidComponentID;
    ComponentRecord* component = aComponent;
    if (tagOf(aComponent) == RecordTag::Instance) {
        // An instance of the plug-in route has no ComponentRecord, so it is refused here.
        component = reinterpret_cast<ComponentInstance>(aComponent)->component;
        if (component == nullptr) return invalidComponentID;
    } else {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (!isRegistered(aComponent)) return invalidComponentID;
    }
    if (cd != nullptr) *cd = component->description;
    return noErr;
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci) {
    if (ci == nullptr) return paramErr;
    *ci = nullptr;
    {
        // The lock covers the check alone. The entry routine below runs without it, because a
        // component that calls back into a function taking this non-recursive mutex would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(registryMutex());
        if (!isRegistered(aComponent)) return invalidComponentID;
    }
    auto instance =
        std::unique_ptr<ComponentInstanceRecord>(new (std::nothrow) ComponentInstanceRecord);
    if (!instance) return memFullErr;
    instance->component = aComponent;
    // The open call carries the new instance as its only parameter.
    PackedCall<0> open(instance.get(), kComponentOpenSelect);
    // No storage exists yet, hence the null. The instance already carries its Instance tag, so the
    // component can call SetComponentInstanceStorage during this call. On an error the unique_ptr
    // deletes the record and *ci stays null.
    const ComponentResult result = aComponent->entry(open.parameters(), nullptr);
    if (result != noErr) return static_cast<OSErr>(result);
    *ci = instance.release();
    return noErr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
    if (!isOpenInstance(aComponentInstance) || aComponentInstance->component == nullptr)
        return static_cast<OSErr>(badComponentInstance);
    PackedCall<0> close(aComponentInstance, kComponentCloseSelect);
    // The instance still counts as open during this call, so the dispatch passes on its storage,
    // which nothing here frees. The record is deleted whatever the result, so the caller must drop
    // the instance even after an error.
    const ComponentResult result = CallComponentDispatch(close.parameters());
    aComponentInstance->tag = RecordTag::Closed;
    delete aComponentInstance;
    return static_cast<OSErr>(result);
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage) {
    if (isOpenInstance(aComponentInstance)) aComponentInstance->storage = theStorage;
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
    return isOpenInstance(aComponentInstance) ? aComponentInstance->storage : nullptr;
}

SInt32 GetComponentVersion(ComponentInstance ci) {
    PackedCall<0> version(ci, kComponentVersionSelect);
    // An error from the dispatch, such as badComponentInstance, comes back in place of the
    // version.
    return CallComponentDispatch(version.parameters());
}

SInt32 ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber) {
    PackedCall<1> canDo(ci, kComponentCanDoSelect, ftnNumber);
    return CallComponentDispatch(canDo.parameters());
}

ComponentResult CallComponentDispatch(ComponentParameters* cp) {
    if (cp == nullptr) return paramErr;
    const ComponentInstance ci = packedInstance(cp);
    if (!isOpenInstance(ci) || ci->component == nullptr) return badComponentInstance;
    // The storage is read afresh for each call, so a handle set during the open call reaches the
    // next one.
    return ci->component->entry(cp, ci->storage);
}

}  // extern "C"
