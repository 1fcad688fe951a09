#pragma once
// What a host of the Tandrel bundle needs beside the Audio Unit interface:
// the bundle's registration read and registered, buffer lists laid out as a
// host lays them out, the canonical stream format and parameter events.

#include <AudioUnit/AudioUnit.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel::test {

inline std::string readFile(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline OSType fourCharCode(const std::string& quoted) {
    if (quoted.size() != 6 || quoted.front() != '\'' || quoted.back() != '\'')
        throw std::runtime_error("not a four-character code: " + quoted);
    OSType code = 0;
    for (std::size_t i = 1; i < 5; ++i) code = (code << 8) | static_cast<unsigned char>(quoted[i]);
    return code;
}

// What the bundle registers: from the 'thng' and 'dlle' resources and Info.plist.
struct Registration {
    ComponentDescription description{};
    UInt32 version = 0;
    std::string entryName;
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

    const std::string resource = readFile(bundle + "/Contents/Resources/Tandrel.r");
    if (!std::regex_search(resource, m, std::regex("resource 'dlle' \\(1000\\) \\{\\s*\"([^\"]+)\"")))
        throw std::runtime_error("no entry name resource");
    r.entryName = m[1].str();
    if (!std::regex_search(resource, m, std::regex("resource 'thng' \\(1000, \"Tandrel\"\\) \\{([^{]*)")))
        throw std::runtime_error("no component resource");
    std::vector<std::string> fields;
    std::stringstream body(m[1].str());
    for (std::string field; std::getline(body, field, ',');) {
        field = std::regex_replace(field, std::regex("^\\s+|\\s+$"), "");
        fields.push_back(field);
    }
    if (fields.size() < 14) throw std::runtime_error("short component resource");
    r.description.componentType = fourCharCode(fields[0]);
    r.description.componentSubType = fourCharCode(fields[1]);
    r.description.componentManufacturer = fourCharCode(fields[2]);
    r.description.componentFlags = static_cast<UInt32>(std::stoul(fields[3], nullptr, 0));
    r.description.componentFlagsMask = static_cast<UInt32>(std::stoul(fields[4], nullptr, 0));
    r.version = static_cast<UInt32>(std::stoul(fields[13], nullptr, 0));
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
        : mStorage(1 + std::max<UInt32>(buffers, 1)), mList(new (mStorage.data()) AudioBufferList{}) {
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
