#pragma once
// The base of every component object and the entry template that turns the
// Component Manager's packed calls into calls on it.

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

private:
    AudioComponentInstance mComponentInstance;
};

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
        try {
            if (params->what == kComponentOpenSelect) {
                // The instance being opened is the open call's only parameter.
                AudioComponentInstance ci;
                std::memcpy(&ci,
                            reinterpret_cast<const char*>(params) +
                                offsetof(ComponentParameters, params),
                            sizeof ci);
                ComponentInitLocker lock;
                std::unique_ptr<Class> object(new Class(ci));
                object->PostConstructor();
                SetComponentInstanceStorage(ci, reinterpret_cast<Handle>(object.release()));
                return noErr;
            }
            return Class::ComponentEntryDispatch(params, obj);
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
};

// The exported entry routine of a component class, of the routine type the
// Component Manager calls it through; the instance's storage is the object.
#define COMPONENT_ENTRY(Class)                                                              \
    extern "C" ComponentResult Class##Entry(ComponentParameters* params, Handle storage);  \
    extern "C" ComponentResult Class##Entry(ComponentParameters* params, Handle storage) { \
        return ComponentEntryPoint<Class>::Dispatch(params, reinterpret_cast<Class*>(storage)); \
    }
