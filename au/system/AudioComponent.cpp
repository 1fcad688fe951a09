// The audio components of the bundles in the component folders, as current
// hosts find them: each entry of a bundle's AudioComponents array in its
// Info.plist registers one component, read once, at the first call. An
// instance comes from the entry's factory function in the bundle's
// executable, loaded at the first instance and kept for the process.

#include <AudioUnit/AudioUnit.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceRecords.h"
#include "PropertyList.h"

// An AudioComponent handle is the address of one of these records. The registry holds each through
// a unique_ptr, so the address stays the same while the vector grows.
struct OpaqueAudioComponent {
    AudioComponentDescription description{};
    std::string name;
    UInt32 version = 0;
    std::string executable;
    std::string factoryName;
    AudioComponentFactoryFunction factory = nullptr;  // once loaded
};

namespace {

// The AudioComponentFlags bit of an entry whose sandboxSafe is true.
constexpr UInt32 kSandboxSafeFlag = 2;

// Guards the first reading of the registry and the factory pointers filled in later. It is not
// recursive, so code that holds it must not call back into the functions below that lock it.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Folders searched, in order: the user's, then the machine's.
std::vector<std::filesystem::path> componentFolders() {
    std::vector<std::filesystem::path> folders;
    // Without HOME only the machine's folder is searched.
    if (const char* home = std::getenv("HOME"))
        folders.push_back(std::filesystem::path(home) / "Library/Audio/Plug-Ins/Components");
    folders.emplace_back("/Library/Audio/Plug-Ins/Components");
    return folders;
}

// Packs a string of exactly four bytes with the first one highest: "aufx" gives 0x61756678. On
// failure the code is left as it was.
bool fourCharCode(const PropertyListValue* v, OSType& code) {
    if (v == nullptr || v->kind != PropertyListValue::Kind::String || v->string.size() != 4)
        return false;
    code = 0;
    // The cast to unsigned char stops a byte above 0x7F from being sign-extended over the bytes
    // already packed.
    for (const char c : v->string) code = (code << 8) | static_cast<unsigned char>(c);
    return true;
}

// The pointer leads into the parsed list and is good only as long as that list; null stands for a
// missing value or one of another kind.
const std::string* stringOf(const PropertyListValue* v) {
    return v != nullptr && v->kind == PropertyListValue::Kind::String ? &v->string : nullptr;
}

// The components of one bundle; an entry without its codes or its factory
// registers nothing, as does a bundle without a readable Info.plist.
void readBundle(const std::filesystem::path& bundle,
                std::vector<std::unique_ptr<OpaqueAudioComponent>>& out) {
    std::ifstream file(bundle / "Contents/Info.plist");
    if (!file) return;
    std::stringstream text;
    text << file.rdbuf();
    const auto plist = parsePropertyList(text.str());
    if (!plist || plist->kind != PropertyListValue::Kind::Dictionary) return;
    const std::string* executable = stringOf(plist->find("CFBundleExecutable"));
    const PropertyListValue* entries = plist->find("AudioComponents");
    if (executable == nullptr || entries == nullptr ||
        entries->kind != PropertyListValue::Kind::Array)
        return;
    for (const PropertyListValue& entry : entries->array) {
        auto c = std::make_unique<OpaqueAudioComponent>();
        const std::string* factory = stringOf(entry.find("factoryFunction"));
        // A failure may leave the description half filled, which does no harm because the record
        // is dropped with this entry and the loop goes on to the next.
        if (!fourCharCode(entry.find("type"), c->description.componentType) ||
            !fourCharCode(entry.find("subtype"), c->description.componentSubType) ||
            !fourCharCode(entry.find("manufacturer"), c->description.componentManufacturer) ||
            factory == nullptr)
            continue;
        // A missing value, or one that is not a Boolean, leaves the flag clear.
        if (const PropertyListValue* safe = entry.find("sandboxSafe");
            safe != nullptr && safe->kind == PropertyListValue::Kind::Boolean && safe->boolean)
            c->description.componentFlags |= kSandboxSafeFlag;
        if (const std::string* name = stringOf(entry.find("name"))) c->name = *name;
        // A version of another kind, such as a string, is ignored and the version stays 0.
        if (const PropertyListValue* version = entry.find("version");
            version != nullptr && version->kind == PropertyListValue::Kind::Integer)
            c->version = static_cast<UInt32>(version->integer);
        // The path is only put together here. Whether the executable exists shows when the first
        // instance loads it.
        c->executable = (bundle / "Contents/MacOS" / *executable).string();
        c->factoryName = *factory;
        out.push_back(std::move(c));
    }
}

// Read at the first call, under the registry's lock.
std::vector<std::unique_ptr<OpaqueAudioComponent>>& registry() {
    // The static's initializer runs once, and nothing is added or removed afterwards, so handles
    // stay valid and bundles installed later are not seen. The order found here, user's folder
    // first, is the order in which AudioComponentFindNext returns components.
    static std::vector<std::unique_ptr<OpaqueAudioComponent>> components = [] {
        std::vector<std::unique_ptr<OpaqueAudioComponent>> found;
        for (const auto& folder : componentFolders()) {
            // With an error code, opening a missing folder gives an empty range instead of an
            // exception.
            std::error_code error;
            std::vector<std::filesystem::path> bundles;
            for (const auto& item : std::filesystem::directory_iterator(folder, error))
                if (item.path().extension() == ".component") bundles.push_back(item.path());
            // Directory iteration has no set order; sorting makes the search order repeatable
            // within a folder.
            std::sort(bundles.begin(), bundles.end());
            for (const auto& bundle : bundles) readBundle(bundle, found);
        }
        return found;
    }();
    return components;
}

// Compares addresses without following c, so null or an unknown handle is refused before a caller
// reads through it. The caller holds the registry's lock.
bool isRegistered(AudioComponent c) {
    for (const auto& r : registry())
        if (r.get() == c) return true;
    return false;
}

// A zero code in want matches any value. Flags count only where want's mask has bits: mask 2 with
// flags 2 finds just the sandbox-safe entries, mask 2 with flags 0 just the others, and mask 0
// ignores flags.
bool matches(const AudioComponentDescription& have, const AudioComponentDescription& want) {
    if (want.componentType != 0 && want.componentType != have.componentType) return false;
    if (want.componentSubType != 0 && want.componentSubType != have.componentSubType) return false;
    if (want.componentManufacturer != 0 && want.componentManufacturer != have.componentManufacturer)
        return false;
    return (have.componentFlags & want.componentFlagsMask) ==
           (want.componentFlags & want.componentFlagsMask);
}

}  // namespace

extern "C" {

// Returns the first match after inComponent, or from the start when it is null, so a host lists
// all matches by passing each result back in. A null description matches every component.
AudioComponent AudioComponentFindNext(AudioComponent inComponent,
                                      const AudioComponentDescription* inDesc) {
    std::lock_guard<std::mutex> lock(registryMutex());
    const auto& r = registry();
    std::size_t i = 0;
    if (inComponent != nullptr) {
        while (i < r.size() && r[i].get() != inComponent) ++i;
        // Steps past the given component. For an unknown handle i ends beyond the size, so the
        // search below does not run and the result is null.
        ++i;
    }
    for (; i < r.size(); ++i)
        if (inDesc == nullptr || matches(r[i]->description, *inDesc)) return r[i].get();
    return nullptr;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc) {
    if (outDesc == nullptr) return paramErr;
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!isRegistered(inComponent)) return invalidComponentID;
    *outDesc = inComponent->description;
    return noErr;
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion) {
    if (outVersion == nullptr) return paramErr;
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!isRegistered(inComponent)) return invalidComponentID;
    *outVersion = inComponent->version;
    return noErr;
}

// The string is newly created and the caller has to release it. An entry without a name gives an
// empty string.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName) {
    if (outName == nullptr) return paramErr;
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!isRegistered(inComponent)) return invalidComponentID;
    *outName = CFStringCreateWithCString(kCFAllocatorDefault, inComponent->name.c_str(),
                                         kCFStringEncodingUTF8);
    return *outName == nullptr ? memFullErr : noErr;
}

// The factory makes the plug-in interface, whose Open builds the object for
// the new instance; a failed Open is followed by Close, which frees it.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent,
                                   AudioComponentInstance* outInstance) {
    if (outInstance == nullptr) return paramErr;
    *outInstance = nullptr;
    // Copied under the lock and called after it is released, so a factory or an Open that itself
    // looks up components does not deadlock.
    AudioComponentFactoryFunction factory;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (!isRegistered(inComponent)) return invalidComponentID;
        if (inComponent->factory == nullptr) {
            // RTLD_NOW makes an unresolved symbol fail here rather than in a later call, and
            // RTLD_LOCAL keeps the bundle's symbols from resolving those of other libraries. After
            // a failure factory is still null, so the next call tries again.
            void* library = dlopen(inComponent->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return kAudio_FileNotFoundError;
            void* symbol = dlsym(library, inComponent->factoryName.c_str());
            if (symbol == nullptr) return kAudio_UnimplementedError;
            inComponent->factory = reinterpret_cast<AudioComponentFactoryFunction>(symbol);
        }
        factory = inComponent->factory;
    }
    auto instance =
        std::unique_ptr<ComponentInstanceRecord>(new (std::nothrow) ComponentInstanceRecord);
    if (!instance) return memFullErr;
    AudioComponentPlugInInterface* plugIn = factory(&inComponent->description);
    if (plugIn == nullptr) return memFullErr;
    // Filled in before Open, which already receives this record as its instance.
    instance->audioComponent = inComponent;
    instance->plugIn = plugIn;
    const OSStatus result = plugIn->Open(plugIn, instance.get());
    if (result != noErr) {
        // Close frees the plug-in's side; the unique_ptr frees the instance record on return, and
        // the caller's handle stays null.
        plugIn->Close(plugIn);
        return result;
    }
    *outInstance = instance.release();
    return noErr;
}

// Takes only instances that have a plug-in interface. The record is freed whatever Close returns,
// so the handle is finished even when an error comes back.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    AudioComponentPlugInInterface* plugIn = plugInOf(inInstance);
    if (plugIn == nullptr) return badComponentInstance;
    const OSStatus result = plugIn->Close(plugIn);
    inInstance->tag = RecordTag::Closed;
    delete inInstance;
    return result;
}

// Null for an instance that has no plug-in interface.
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) {
    return plugInOf(inInstance) != nullptr ? inInstance->audioComponent : nullptr;
}

}  // extern "C"
