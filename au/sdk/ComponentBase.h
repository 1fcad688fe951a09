#pragma once
// The base of every component object and the two routes by which hosts
// reach it: the entry routine that turns the Component Manager's packed calls
// into calls on it, and the factory of the plug-in interface that current
// hosts create from the bundle's Info.plist.

#include <AudioUnit/AudioUnit.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

// Held while a component object is constructed: no two instances of any
// component in this executable are built at the same time.
class ComponentInitLocker {
public:
    ComponentInitLocker() { sComponentOpenMutex.lock(); }
    ~ComponentInitLocker() { sComponentOpenMutex.unlock(); }
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;

    static std::mutex sComponentOpenMutex;
};

class ComponentBase {
public:
    explicit ComponentBase(AudioComponentInstance inInstance);
    virtual ~ComponentBase();

    // Runs once the most derived constructor has finished.
    virtual void PostConstructor();
    // Runs just before the object is deleted at close.
    virtual void PreDestructor();
    virtual OSStatus Version();

    // The selectors every component answers: close, version and can-do.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

    AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }
    // The description the instance was opened under, set by the route that opened it.
    const AudioComponentDescription& GetComponentDescription() const {
        return mComponentDescription;
    }
    void SetComponentDescription(const AudioComponentDescription& inDescription) {
        mComponentDescription = inDescription;
    }

private:
    AudioComponentInstance mComponentInstance;
    AudioComponentDescription mComponentDescription{};
};

// The result of a call on a component, whichever route it came by: what the
// call returns, or the code of what it threw. Out of memory gives memFullErr,
// a thrown status or error code is returned unchanged, anything else -1.
template <class Call>
OSStatus CatchingStatus(Call&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus err) {
        return err;
    } catch (OSErr err) {
        return err;
    } catch (...) {
        return -1;
    }
}

// One argument of a packed call; index counts from the call's first argument
// after the instance, count is the number of such arguments.
template <class T>
T ComponentParameter(const ComponentParameters* params, int index, int count) {
    const char* slots =
        reinterpret_cast<const char*>(params) + offsetof(ComponentParameters, params);
#if __LP64__
    (void)count;
    const int slot = index + 1;
#else
    const int slot = count - 1 - index;
#endif
    static_assert(sizeof(T) <= sizeof(long));
    T value;
    std::memcpy(&value, slots + slot * static_cast<int>(sizeof(long)), sizeof value);
    return value;
}

template <class Class>
class ComponentEntryPoint {
public:
    static OSStatus Dispatch(ComponentParameters* params, Class* obj) {
        return CatchingStatus([&]() -> OSStatus {
            if (params->what == kComponentOpenSelect) {
                // The instance being opened is the open call's only parameter.
                AudioComponentInstance ci;
                std::memcpy(
                    &ci,
                    reinterpret_cast<const char*>(params) + offsetof(ComponentParameters, params),
                    sizeof ci);
                ComponentDescription description{};
                const OSErr infoResult = GetComponentInfo(reinterpret_cast<Component>(ci),
                                                          &description, nullptr, nullptr, nullptr);
                if (infoResult != noErr) return infoResult;
                ComponentInitLocker lock;
                std::unique_ptr<Class> object(new Class(ci));
                object->PostConstructor();
                object->SetComponentDescription(
                    {description.componentType, description.componentSubType,
                     description.componentManufacturer, description.componentFlags,
                     description.componentFlagsMask});
                SetComponentInstanceStorage(ci, reinterpret_cast<Handle>(object.release()));
                return noErr;
            }
            return Class::ComponentEntryDispatch(params, obj);
        });
    }
};

// What a factory hands out: the interface first, so the self its methods
// receive is the record's address. The object exists from Open to Close.
struct ComponentPlugInRecord {
    AudioComponentPlugInInterface interface;
    ComponentBase* object;
    AudioComponentDescription description;
};

// The plug-in interface of a component class; Class::AudioComponentLookup
// gives the method of each selector.
template <class Class>
class AudioComponentEntryPoint {
public:
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription* inDesc) {
        if (inDesc == nullptr) return nullptr;
        auto* record = new (std::nothrow) ComponentPlugInRecord{
            {Open, Close, Class::AudioComponentLookup, nullptr}, nullptr, *inDesc};
        return record == nullptr ? nullptr : &record->interface;
    }

private:
    static OSStatus Open(void* self, AudioComponentInstance ci) {
        auto* record = static_cast<ComponentPlugInRecord*>(self);
        return CatchingStatus([&]() -> OSStatus {
            ComponentInitLocker lock;
            std::unique_ptr<Class> object(new Class(ci));
            object->PostConstructor();
            object->SetComponentDescription(record->description);
            record->object = object.release();
            return noErr;
        });
    }

    // Also frees a record whose Open failed.
    static OSStatus Close(void* self) {
        auto* record = static_cast<ComponentPlugInRecord*>(self);
        if (record->object != nullptr) {
            record->object->PreDestructor();
            delete record->object;
        }
        delete record;
        return noErr;
    }
};

// The exported entry routine of a component class, of the routine type the
// Component Manager calls it through; the instance's storage is the object.
#define COMPONENT_ENTRY(Class)                                                                  \
    extern "C" ComponentResult Class##Entry(ComponentParameters* params, Handle storage);       \
    extern "C" ComponentResult Class##Entry(ComponentParameters* params, Handle storage) {      \
        return ComponentEntryPoint<Class>::Dispatch(params, reinterpret_cast<Class*>(storage)); \
    }

// The exported factory of a component class, named by its Info.plist entry.
#define AUDIOCOMPONENT_ENTRY(Class)                              \
    extern "C" AudioComponentPlugInInterface* Class##Factory(    \
        const AudioComponentDescription* inDesc);                \
    extern "C" AudioComponentPlugInInterface* Class##Factory(    \
        const AudioComponentDescription* inDesc) {               \
        return AudioComponentEntryPoint<Class>::Factory(inDesc); \
    }
