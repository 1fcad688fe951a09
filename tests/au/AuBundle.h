#pragma once
// What a host of the Tandrel bundle needs beside the Audio Unit interface:
// the bundle's registration read and registered, buffer lists laid out as a
// host lays them out, the canonical stream format and parameter events.

#include <AudioUnit/AudioUnit.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel::test {

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A file in the resource-file format: resources found through the map's
// type list and reference lists, names from its name list. Big-endian.
class ResourceFile {
public:
    struct Resource {
        std::string name;  // empty when unnamed
        unsigned attributes = 0;
        std::string data;
    };

    explicit ResourceFile(const std::string& path) : mBytes(readFile(path)) {
        const std::uint32_t dataOffset = read(0, 4), mapOffset = read(4, 4);
        const std::uint32_t dataLength = read(8, 4), mapLength = read(12, 4);
        if (std::uint64_t(dataOffset) + dataLength > mBytes.size() ||
            std::uint64_t(mapOffset) + mapLength > mBytes.size())
            throw std::runtime_error(path + ": data or map beyond the file");
        const std::uint32_t typeList = mapOffset + read(mapOffset + 24, 2);
        const std::uint32_t nameList = mapOffset + read(mapOffset + 26, 2);
        const std::uint32_t types = read(typeList, 2) + 1;
        for (std::uint32_t t = 0; t < types; ++t) {
            const std::uint32_t entry = typeList + 2 + 8 * t;
            const OSType type = read(entry, 4);
            const std::uint32_t count = read(entry + 4, 2) + 1;
            for (std::uint32_t n = 0; n < count; ++n) {
                const std::uint32_t reference = typeList + read(entry + 6, 2) + 12 * n;
                const SInt16 id = static_cast<SInt16>(read(reference, 2));
                Resource r;
                const std::uint32_t nameOffset = read(reference + 2, 2);
                if (nameOffset != 0xffff) {
                    const std::uint32_t at = nameList + nameOffset;
                    r.name = mBytes.substr(at + 1, read(at, 1));
                }
                r.attributes = read(reference + 4, 1);
                const std::uint32_t at = dataOffset + read(reference + 5, 3);
                r.data = mBytes.substr(at + 4, read(at, 4));
                if (!mResources.emplace(std::make_pair(type, id), r).second)
                    throw std::runtime_error(path + ": a resource listed twice");
            }
        }
    }

    const Resource& get(OSType type, SInt16 id) const {
        const auto found = mResources.find({type, id});
        if (found == mResources.end()) throw std::runtime_error("no such resource");
        return found->second;
    }
    std::size_t size() const { return mResources.size(); }

    // A big-endian field of a resource's data or of the file.
    static std::uint32_t field(const std::string& bytes, std::size_t at, std::size_t length) {
        if (at + length > bytes.size()) throw std::runtime_error("field beyond its data");
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < length; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    }

private:
    std::uint32_t read(std::size_t at, std::size_t length) const {
        return field(mBytes, at, length);
    }

    std::string mBytes;
    std::map<std::pair<OSType, SInt16>, Resource> mResources;
};

// One entry point of the component resource's platform list.
struct PlatformEntry {
    UInt32 flags;
    OSType entryType;
    SInt16 entryId;
    SInt16 platform;
    bool operator==(const PlatformEntry&) const = default;
};

// The Component Manager's platform types of the two architectures.
inline constexpr SInt16 kPlatformX86_64 = 8, kPlatformArm64 = 9;

// What the bundle registers: from the 'thng' resource of Tandrel.rsrc, the
// resources it names, and Info.plist.
struct Registration {
    ComponentDescription description{};
    UInt32 version = 0;
    UInt32 registerFlags = 0;
    std::string componentName;
    std::string name, info;
    std::vector<PlatformEntry> platforms;
    std::string entryName;  // of this machine's architecture
    std::string executable;
};

inline Registration readRegistration(const std::string& bundle) {
    Registration r;
    const std::string plist = readFile(bundle + "/Contents/Info.plist");
    std::smatch m;
    if (!std::regex_search(plist, m,
                           std::regex("<key>CFBundleExecutable</key>\\s*<string>([^<]+)</string>")))
        throw std::runtime_error("Info.plist names no executable");
    r.executable = bundle + "/Contents/MacOS/" + m[1].str();

    const ResourceFile file(bundle + "/Contents/Resources/Tandrel.rsrc");
    const ResourceFile::Resource& thng = file.get('thng', 1000);
    r.componentName = thng.name;
    const auto field = [&](std::size_t at, std::size_t length) {
        return ResourceFile::field(thng.data, at, length);
    };
    r.description = {field(0, 4), field(4, 4), field(8, 4), field(12, 4), field(16, 4)};
    // The code, name, info and icon, each a resource type and id.
    const auto pascalString = [&](std::size_t reference) {
        const std::string& data =
            file.get(field(reference, 4), SInt16(field(reference + 4, 2))).data;
        return data.substr(1, ResourceFile::field(data, 0, 1));
    };
    r.name = pascalString(26);
    r.info = pascalString(32);
    r.version = field(44, 4);
    r.registerFlags = field(48, 4);
    const std::uint32_t platforms = field(54, 4);
    for (std::uint32_t n = 0; n < platforms; ++n) {
        const std::size_t at = 58 + 12 * n;
        r.platforms.push_back(
            {field(at, 4), field(at + 4, 4), SInt16(field(at + 8, 2)), SInt16(field(at + 10, 2))});
    }
    if (thng.data.size() != 58 + 12 * platforms)
        throw std::runtime_error("component resource of the wrong size");
#if defined(__x86_64__)
    const SInt16 thisPlatform = kPlatformX86_64;
#elif defined(__aarch64__)
    const SInt16 thisPlatform = kPlatformArm64;
#endif
    for (const PlatformEntry& p : r.platforms) {
        if (p.platform != thisPlatform) continue;
        const std::string& entry = file.get(p.entryType, p.entryId).data;
        r.entryName = entry.substr(0, entry.find('\0'));
    }
    if (r.entryName.empty()) throw std::runtime_error("no entry point for this architecture");
    return r;
}

// Loads the bundle and registers its component, as the Component Manager
// does from the bundle's registration resource.
inline Component registerBundle(const std::string& bundle) {
    const Registration r = readRegistration(bundle);
    void* library = dlopen(r.executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    void* entry = dlsym(library, r.entryName.c_str());
    if (entry == nullptr) throw std::runtime_error("no " + r.entryName);
    ComponentDescription d = r.description;
    return RegisterComponent(&d, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr, nullptr,
                             nullptr);
}

// A buffer list of a given number of buffers, as a host lays one out.
class HostBufferList {
public:
    explicit HostBufferList(UInt32 buffers)
        : mStorage(1 + std::max<UInt32>(buffers, 1)),
          mList(new (mStorage.data()) AudioBufferList{}) {
        mList->mNumberBuffers = buffers;
    }
    HostBufferList(const HostBufferList&) = delete;
    HostBufferList& operator=(const HostBufferList&) = delete;
    AudioBufferList* get() { return mList; }
    void set(UInt32 index, float* data, UInt32 frames) {
        mList->mBuffers[index] = AudioBuffer{1, frames * UInt32(sizeof(float)), data};
    }

private:
    // The list's header fits in the first block, each buffer in one more.
    struct alignas(AudioBufferList) Block {
        unsigned char bytes[sizeof(AudioBuffer)];
    };
    static_assert(offsetof(AudioBufferList, mBuffers) <= sizeof(Block));
    std::vector<Block> mStorage;
    AudioBufferList* mList;
};

inline AudioStreamBasicDescription canonicalFormat(Float64 rate, UInt32 channels = 2) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// A parameter change at a frame offset of the next render.
inline AudioUnitParameterEvent immediate(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

}  // namespace tandrel::test
