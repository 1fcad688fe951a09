#pragma once
// A host of the Tandrel bundle written against the Audio Unit interface only:
// it registers the component from the bundle's registration resource, opens
// instances and renders through AudioUnitRender with an input callback. The
// reference it compares with is the kernel's Audio Unit path.

#include <AudioUnit/AudioUnit.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/StripKernel.h"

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

// Loads the bundle and registers its component, once per process, as the
// Component Manager does from the bundle's resource.
inline Component tandrelComponent() {
    static const Component component = [] {
        const Registration r = readRegistration(TANDREL_AU_BUNDLE);
        void* library = dlopen(r.executable.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error(dlerror());
        void* entry = dlsym(library, r.entryName.c_str());
        if (entry == nullptr) throw std::runtime_error("no " + r.entryName);
        ComponentDescription d = r.description;
        return RegisterComponent(&d, reinterpret_cast<ComponentRoutineUPP>(entry), 0, nullptr,
                                 nullptr, nullptr);
    }();
    return component;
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

// The input: two channels read from a running position by the render callback.
struct SignalSource {
    std::vector<float> left, right;
    std::size_t position = 0;
    int calls = 0;
    unsigned mxcsrSeen = 0;
    UInt32 busSeen = 99;

    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                           UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
        auto& s = *static_cast<SignalSource*>(refCon);
        ++s.calls;
        s.mxcsrSeen = _mm_getcsr();
        s.busSeen = inBusNumber;
        if (s.position + inNumberFrames > s.left.size()) return kAudio_ParamError;
        std::memcpy(ioData->mBuffers[0].mData, s.left.data() + s.position, inNumberFrames * sizeof(float));
        std::memcpy(ioData->mBuffers[1].mData, s.right.data() + s.position, inNumberFrames * sizeof(float));
        s.position += inNumberFrames;
        return noErr;
    }
};

// A source whose callback first runs a host action, on the render thread and
// within the render: scheduling parameter events there, for instance.
struct ActingSource {
    SignalSource& source;
    std::function<void()> action;

    static OSStatus render(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                           AudioBufferList* ioData) {
        auto& s = *static_cast<ActingSource*>(refCon);
        if (s.action) s.action();
        return SignalSource::render(&s.source, ioActionFlags, inTimeStamp, inBusNumber, inNumberFrames,
                                    ioData);
    }
};

// A deterministic test signal: a few partials, a fade into the range where
// flush-to-zero matters, some silence and a loud burst.
inline SignalSource makeSignal(std::size_t frames, unsigned seed) {
    SignalSource s;
    s.left.resize(frames);
    s.right.resize(frames);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(x >> 8) / 16777216.0) - 0.5;
        const double t = static_cast<double>(i);
        double l = 0.6 * std::sin(t * 0.031) + 0.2 * std::sin(t * 0.47) + 0.05 * noise;
        double r = 0.5 * std::sin(t * 0.043 + 1.0) + 0.1 * noise;
        const std::size_t phase = i % 4096;
        if (phase >= 2048 && phase < 3072) {  // exponential fade down to denormals
            const double fade = std::pow(10.0, -0.05 * static_cast<double>(phase - 2048));
            l *= fade;
            r *= fade;
        } else if (phase >= 3072 && phase < 3328) {
            l = r = 0.0;
        } else if (phase >= 3328 && phase < 3400) {
            l *= 3.0;
            r *= -3.0;
        }
        s.left[i] = static_cast<float>(l);
        s.right[i] = static_cast<float>(r);
    }
    return s;
}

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

// A linear change from one value to another over a number of frames, from a
// frame offset of the next render.
inline AudioUnitParameterEvent ramped(AudioUnitParameterID id, SInt32 offset, UInt32 frames, float from,
                                      float to) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp.startBufferOffset = offset;
    e.eventValues.ramp.durationInFrames = frames;
    e.eventValues.ramp.startValue = from;
    e.eventValues.ramp.endValue = to;
    return e;
}

// One open instance, closed when it goes.
class Unit {
public:
    Unit() {
        const OSErr result = OpenAComponent(tandrelComponent(), &mUnit);
        if (result != noErr) throw std::runtime_error("open failed: " + std::to_string(result));
    }
    ~Unit() {
        if (mUnit != nullptr) CloseComponent(mUnit);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    AudioUnit get() const { return mUnit; }

    void setSampleRate(Float64 rate) {
        const AudioStreamBasicDescription f = canonicalFormat(rate);
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                       &f, sizeof f), noErr);
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                       &f, sizeof f), noErr);
    }

    void connect(SignalSource& source) {
        const AURenderCallbackStruct callback{&SignalSource::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                       0, &callback, sizeof callback), noErr);
    }

    void connect(ActingSource& source) {
        const AURenderCallbackStruct callback{&ActingSource::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                       0, &callback, sizeof callback), noErr);
    }

    void setParameter(AudioUnitParameterID id, float value) {
        ASSERT_EQ(AudioUnitSetParameter(mUnit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
    }

    float parameter(AudioUnitParameterID id) const {
        AudioUnitParameterValue v = -1.0f;
        EXPECT_EQ(AudioUnitGetParameter(mUnit, id, kAudioUnitScope_Global, 0, &v), noErr);
        return v;
    }

    OSStatus render(UInt32 frames, float* left, float* right) {
        HostBufferList list(2);
        list.set(0, left, frames);
        list.set(1, right, frames);
        return renderInto(frames, list.get());
    }

    OSStatus renderInto(UInt32 frames, AudioBufferList* list) {
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp time{};
        time.mSampleTime = mSampleTime;
        time.mFlags = kAudioTimeStampSampleTimeValid;
        mSampleTime += frames;
        return AudioUnitRender(mUnit, &flags, &time, 0, frames, list);
    }

private:
    AudioUnit mUnit = nullptr;
    Float64 mSampleTime = 0.0;
};

// The kernel's Audio Unit path as the unit should run it: seeds from rand()
// at reset, every block under flush-to-zero and denormals-are-zero.
struct Reference {
    StripKernel<AuRules> kernel;
    ParameterValues values = defaultParameterValues();
    double sampleRate = 44100.0;

    void reset(unsigned seed) {
        std::srand(seed);
        kernel.reset();
    }

    void process(const SignalSource& source, std::size_t from, UInt32 frames, float* left, float* right) {
        BlockSettings<AuRules> settings{values, sampleRate};
        ScopedFlushToZero ftz;
        kernel.process(source.left.data() + from, source.right.data() + from, left, right, frames, settings);
    }
};

}  // namespace tandrel::test
