#pragma once
// A host of the Tandrel bundle written against the Audio Unit interface only:
// it opens instances by either route, the Component Manager's (the component
// registered from the bundle's registration resource) or the audio
// component's (found from the bundle's Info.plist in a component folder),
// and renders through AudioUnitRender with an input callback. The reference
// it compares with is the kernel's Audio Unit path.

#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AuBundle.h"
#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/StripKernel.h"

namespace tandrel::test {

// Registers the bundle of this build once per process.
inline Component tandrelComponent() {
    static const Component component = registerBundle(TANDREL_AU_BUNDLE);
    return component;
}

// The bundle of this build as the one component folder sees it: a home of
// the process's own whose user folder links to the bundle, set before the
// first audio component call reads the folders.
// The home goes when the process ends.
class TemporaryHome {
public:
    TemporaryHome() {
        char home[] = "/tmp/tandrel-au-home-XXXXXX";
        if (mkdtemp(home) == nullptr) throw std::runtime_error("no home folder");
        mPath = home;
        const std::filesystem::path folder = mPath / "Library/Audio/Plug-Ins/Components";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(TANDREL_AU_BUNDLE, folder / "Tandrel.component");
        setenv("HOME", home, 1);
    }
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

private:
    std::filesystem::path mPath;
};

inline AudioComponent tandrelAudioComponent() {
    static const TemporaryHome home;
    static const AudioComponent component = [] {
        AudioComponentDescription effect{kAudioUnitType_Effect, 'Tdrl', 'Qlwk', 0, 0};
        return AudioComponentFindNext(nullptr, &effect);
    }();
    return component;
}

// How a host reaches the unit.
enum class Route { ComponentManager, AudioComponent };

// A system string as text, "<none>" for none.
inline std::string text(CFStringRef s) {
    char buffer[64] = {};
    if (s == nullptr || !CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<none>";
    return buffer;
}

inline std::string routeName(Route route) {
    return route == Route::ComponentManager ? "ComponentManager" : "AudioComponent";
}

// The input: two channels read from a running position by the render callback.
struct SignalSource {
    std::vector<float> left, right;
    std::size_t position = 0;
    int calls = 0;
    std::uint64_t controlSeen = 0;  // the floating-point control register
    UInt32 busSeen = 99;

    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                           UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
        auto& s = *static_cast<SignalSource*>(refCon);
        ++s.calls;
        s.controlSeen = floatingPointControl();
        s.busSeen = inBusNumber;
        if (s.position + inNumberFrames > s.left.size()) return kAudio_ParamError;
        std::memcpy(ioData->mBuffers[0].mData, s.left.data() + s.position,
                    inNumberFrames * sizeof(float));
        std::memcpy(ioData->mBuffers[1].mData, s.right.data() + s.position,
                    inNumberFrames * sizeof(float));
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
                           const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                           UInt32 inNumberFrames, AudioBufferList* ioData) {
        auto& s = *static_cast<ActingSource*>(refCon);
        if (s.action) s.action();
        return SignalSource::render(&s.source, ioActionFlags, inTimeStamp, inBusNumber,
                                    inNumberFrames, ioData);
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

// A linear change from one value to another over a number of frames, from a
// frame offset of the next render.
inline AudioUnitParameterEvent ramped(AudioUnitParameterID id, SInt32 offset, UInt32 frames,
                                      float from, float to) {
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
    explicit Unit(Route route = Route::ComponentManager) : mRoute(route) {
        const OSStatus result = route == Route::ComponentManager
                                    ? OpenAComponent(tandrelComponent(), &mUnit)
                                    : AudioComponentInstanceNew(tandrelAudioComponent(), &mUnit);
        if (result != noErr) throw std::runtime_error("open failed: " + std::to_string(result));
    }
    ~Unit() {
        if (mUnit == nullptr) return;
        if (mRoute == Route::ComponentManager)
            CloseComponent(mUnit);
        else
            AudioComponentInstanceDispose(mUnit);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    AudioUnit get() const { return mUnit; }

    void setSampleRate(Float64 rate) {
        const AudioStreamBasicDescription f = canonicalFormat(rate);
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Input, 0, &f, sizeof f),
                  noErr);
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Output, 0, &f, sizeof f),
                  noErr);
    }

    void connect(SignalSource& source) {
        const AURenderCallbackStruct callback{&SignalSource::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &callback, sizeof callback),
                  noErr);
    }

    void connect(ActingSource& source) {
        const AURenderCallbackStruct callback{&ActingSource::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(mUnit, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &callback, sizeof callback),
                  noErr);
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
    Route mRoute;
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

    void process(const SignalSource& source, std::size_t from, UInt32 frames, float* left,
                 float* right) {
        BlockSettings<AuRules> settings{values, sampleRate};
        ScopedFlushToZero ftz;
        kernel.process(source.left.data() + from, source.right.data() + from, left, right, frames,
                       settings);
    }
};

}  // namespace tandrel::test
