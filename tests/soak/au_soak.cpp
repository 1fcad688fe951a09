// au-soak: a long host session through the Tandrel Audio Unit bundle, through
// the host-side Audio Unit calls only.
//
//   au-soak [BUNDLE] [--minutes M] [--seed N]
//
// The bundle (this build's by default) is registered from its resource and
// one instance renders on from render to render: random slice sizes with
// long runs of one-frame renders, parameters set between renders, events
// scheduled before a render and from the input callback inside it (immediate
// and ramped, some due after the render's end), the unit's own buffers on
// some renders, the class information saved and restored, now and then a
// reset. A stream format is fixed while the unit is initialised, so a rate
// change is what a host does: uninitialise, set both formats (or the sample
// rate property), initialise again, which resets the kernel. The session
// moves to a new instance through its class information now and then. The
// default is 60 minutes of audio; see Soak.h for the verdict.

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "AuBundle.h"
#include "Soak.h"

namespace {

using namespace tandrel::soak;
using tandrel::test::canonicalFormat;
using tandrel::test::HostBufferList;
using tandrel::test::immediate;

constexpr UInt32 kMaximumSlice = 4096;
constexpr std::size_t kStretchFrames = 65536;
constexpr UInt32 kParameterCount = 10;
// A render cuts a slice at every event; a host sends a handful.
constexpr UInt32 kMostEventsPerCall = 4;

struct HostCounts {
    std::uint64_t renders = 0, ownBufferRenders = 0, rateChanges = 0, resets = 0,
                  parameterWrites = 0, eventsBefore = 0, eventsInside = 0, stateSaves = 0,
                  stateRestores = 0, newInstances = 0;
};

void require(OSStatus status, const char* what) {
    if (status != noErr)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

class Unit {
public:
    explicit Unit(Component component) {
        const OSErr result = OpenAComponent(component, &unit);
        if (result != noErr) throw std::runtime_error("open failed: " + std::to_string(result));
    }
    ~Unit() { CloseComponent(unit); }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    AudioUnit get() const { return unit; }

private:
    AudioUnit unit = nullptr;
};

class Session {
public:
    Session(Component component, std::uint64_t seed, SoakRun& run)
        : component(component), run(run), random(seed), sizes(random, kMaximumSlice, false) {
        rate = drawRate(random);
        unit = std::make_unique<Unit>(component);
        configure(*unit);
        require(AudioUnitInitialize(unit->get()), "initialize");
        readParameters();
    }

    ~Session() {
        for (CFPropertyListRef& state : savedStates)
            if (state != nullptr) CFRelease(state);
    }

    // Renders one stretch of input; the audio seconds it covered.
    double play(const float* inL, const float* inR, float* outL, float* outR) {
        if (random.chance(0.005)) moveToNewInstance();
        inputL = inL;
        inputR = inR;
        double seconds = 0.0;
        for (std::size_t at = 0; at < kStretchFrames;) {
            hostTurn();
            const auto n = static_cast<UInt32>(
                std::min<std::size_t>(static_cast<std::size_t>(sizes.next()), kStretchFrames - at));
            render(at, n, outL + at, outR + at);
            at += n;
            seconds += n / rate;
        }
        return seconds;
    }

    void report() {
        run.note(std::to_string(counts.renders) + " renders (" +
                 std::to_string(sizes.oneFrameBlocks()) + " of one frame, " +
                 std::to_string(counts.ownBufferRenders) + " into the unit's own buffers)");
        run.note(std::to_string(counts.rateChanges) +
                 " rate changes through uninitialise and initialise, " +
                 std::to_string(counts.resets) + " resets");
        run.note(std::to_string(counts.parameterWrites) + " parameter writes, " +
                 std::to_string(counts.eventsBefore) + " events scheduled before a render, " +
                 std::to_string(counts.eventsInside) + " inside one");
        run.note(std::to_string(counts.stateSaves) + " class information saves, " +
                 std::to_string(counts.stateRestores) + " restores, " +
                 std::to_string(counts.newInstances) + " moves to a new instance");
    }

private:
    // Everything but initialisation: slice size, formats, the input callback.
    void configure(Unit& u) {
        const AudioUnit au = u.get();
        require(
            AudioUnitSetProperty(au, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &kMaximumSlice, sizeof kMaximumSlice),
            "setting the slice size");
        setFormats(au);
        const AURenderCallbackStruct callback{&Session::pullInput, this};
        require(AudioUnitSetProperty(au, kAudioUnitProperty_SetRenderCallback,
                                     kAudioUnitScope_Input, 0, &callback, sizeof callback),
                "setting the input callback");
    }

    // Both stream formats at the current rate: the whole format, or only the
    // sample rate property.
    void setFormats(AudioUnit au) {
        const bool wholeFormat = random.chance(0.5);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            if (wholeFormat) {
                const AudioStreamBasicDescription format = canonicalFormat(rate);
                require(AudioUnitSetProperty(au, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                             sizeof format),
                        "setting the stream format");
            } else {
                require(AudioUnitSetProperty(au, kAudioUnitProperty_SampleRate, scope, 0, &rate,
                                             sizeof rate),
                        "setting the sample rate");
            }
        }
    }

    // What a host does between two renders.
    void hostTurn() {
        const AudioUnit au = unit->get();
        if (random.chance(1.0 / 16)) {
            rate = drawRate(random);
            require(AudioUnitUninitialize(au), "uninitialize");
            setFormats(au);
            require(AudioUnitInitialize(au), "initialize");
            ++counts.rateChanges;
        }
        if (random.chance(0.001)) {
            require(AudioUnitReset(au, kAudioUnitScope_Global, 0), "reset");
            ++counts.resets;
        }
        if (random.chance(0.5)) {
            for (std::uint32_t k = 1 + random.below(3); k > 0; --k) {
                const UInt32 id = random.below(kParameterCount);
                parameters[id] = automationValue(random, parameters[id]);
                require(AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, parameters[id], 0),
                        "setting a parameter");
                ++counts.parameterWrites;
            }
        }
        if (random.chance(0.002)) saveState(savedStates[random.below(kSlots)]);
        if (random.chance(0.002)) restoreState(savedStates[random.below(kSlots)]);
    }

    // A few immediate or ramped events for a render of `frames` frames, some
    // of them due at or after its end.
    OSStatus schedule(AudioUnit au, UInt32 frames, std::uint64_t& counter) {
        std::array<AudioUnitParameterEvent, kMostEventsPerCall> events;
        const UInt32 count = 1 + random.below(kMostEventsPerCall);
        for (UInt32 i = 0; i < count; ++i) {
            const UInt32 id = random.below(kParameterCount);
            const float value = automationValue(random, parameters[id]);
            if (random.chance(0.6)) {
                events[i] = immediate(id, random.below(frames + 8), value);
            } else {
                AudioUnitParameterEvent& e = events[i];
                e = AudioUnitParameterEvent{};
                e.scope = kAudioUnitScope_Global;
                e.parameter = id;
                e.eventType = kParameterEvent_Ramped;
                e.eventValues.ramp.startBufferOffset =
                    static_cast<SInt32>(random.below(frames + 8)) - 4;
                e.eventValues.ramp.durationInFrames = random.below(2 * frames + 1);
                e.eventValues.ramp.startValue = parameters[id];
                e.eventValues.ramp.endValue = value;
            }
            parameters[id] = value;
        }
        counter += count;
        return AudioUnitScheduleParameters(au, events.data(), count);
    }

    void render(std::size_t at, UInt32 frames, float* left, float* right) {
        const AudioUnit au = unit->get();
        position = at;
        nextFrames = frames;
        if (random.chance(0.3))
            require(schedule(au, frames, counts.eventsBefore),
                    "scheduling parameters before a render");
        const bool ownBuffers = random.chance(0.05);
        list.set(0, ownBuffers ? nullptr : left, frames);
        list.set(1, ownBuffers ? nullptr : right, frames);
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp time{};
        time.mSampleTime = sampleTime;
        time.mFlags = kAudioTimeStampSampleTimeValid;
        sampleTime += frames;
        require(AudioUnitRender(au, &flags, &time, 0, frames, list.get()), "render");
        if (ownBuffers) {
            std::memcpy(left, list.get()->mBuffers[0].mData, frames * sizeof(float));
            std::memcpy(right, list.get()->mBuffers[1].mData, frames * sizeof(float));
            ++counts.ownBufferRenders;
        }
        ++counts.renders;
    }

    // The input callback, on the render thread inside the render: it hands
    // over the stretch's frames and sometimes schedules events for this render.
    static OSStatus pullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                              UInt32, UInt32 frames, AudioBufferList* ioData) {
        auto& s = *static_cast<Session*>(refCon);
        if (frames != s.nextFrames) return kAudio_ParamError;
        std::memcpy(ioData->mBuffers[0].mData, s.inputL + s.position, frames * sizeof(float));
        std::memcpy(ioData->mBuffers[1].mData, s.inputR + s.position, frames * sizeof(float));
        if (!s.random.chance(0.3)) return noErr;
        const OSStatus scheduled = s.schedule(s.unit->get(), frames, s.counts.eventsInside);
        if (scheduled != noErr)
            s.run.fault("scheduling parameters inside a render failed: " +
                        std::to_string(scheduled));
        return scheduled;
    }

    void saveState(CFPropertyListRef& slot) {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof state;
        require(AudioUnitGetProperty(unit->get(), kAudioUnitProperty_ClassInfo,
                                     kAudioUnitScope_Global, 0, &state, &size),
                "saving the class information");
        if (slot != nullptr) CFRelease(slot);
        slot = state;
        ++counts.stateSaves;
    }

    void restoreState(CFPropertyListRef state) {
        if (state == nullptr) return;
        require(AudioUnitSetProperty(unit->get(), kAudioUnitProperty_ClassInfo,
                                     kAudioUnitScope_Global, 0, &state, sizeof state),
                "restoring the class information");
        readParameters();
        ++counts.stateRestores;
    }

    // Where the host's automation starts from: the unit's values.
    void readParameters() {
        for (UInt32 id = 0; id < kParameterCount; ++id)
            require(
                AudioUnitGetParameter(unit->get(), id, kAudioUnitScope_Global, 0, &parameters[id]),
                "reading a parameter");
    }

    // The host replaces the insert: a new instance takes the old one's class
    // information before it initialises; the old one is closed.
    void moveToNewInstance() {
        CFPropertyListRef state = nullptr;
        saveState(state);
        auto next = std::make_unique<Unit>(component);
        unit.swap(next);
        configure(*unit);
        restoreState(state);
        CFRelease(state);
        require(AudioUnitInitialize(unit->get()), "initialize");
        ++counts.newInstances;
    }

    static constexpr std::uint32_t kSlots = 4;
    Component component;
    SoakRun& run;
    Random random;
    BlockSizes sizes;
    std::unique_ptr<Unit> unit;
    Float64 rate;
    Float64 sampleTime = 0.0;
    std::array<float, kParameterCount> parameters;
    std::array<CFPropertyListRef, kSlots> savedStates{};
    const float* inputL = nullptr;
    const float* inputR = nullptr;
    std::size_t position = 0;
    UInt32 nextFrames = 0;
    // The render's output buffers, laid out once.
    HostBufferList list{2};
    HostCounts counts;
};

}  // namespace

int main(int argc, char** argv) {
    // The bundle is optional: this build's unless one is named.
    std::vector<char*> args(argv, argv + argc);
    const bool named = argc > 1 && argv[1][0] != '-';
    std::string bundleArgument = TANDREL_AU_BUNDLE;
    if (!named) args.insert(args.begin() + 1, bundleArgument.data());
    const Arguments arguments = parseArguments(static_cast<int>(args.size()), args.data(), 1, 60.0,
                                               "[BUNDLE] [--minutes M] [--seed N]");
    const std::string& bundle = arguments.positional[0];
    SoakRun run("au " + bundle.substr(bundle.find_last_of('/') + 1), arguments);
    try {
        const Component component = tandrel::test::registerBundle(bundle);
        // The unit draws its noise seeds from the C library's generator at every reset.
        std::srand(static_cast<unsigned>(arguments.seed));
        Session session(component, arguments.seed, run);
        SyntheticSignal signal(arguments.seed);
        std::vector<float> inL(kStretchFrames), inR(kStretchFrames), outL(kStretchFrames),
            outR(kStretchFrames);
        while (!run.done()) {
            signal.fill(inL.data(), inR.data(), kStretchFrames);
            const auto start = SoakRun::Clock::now();
            const double seconds = session.play(inL.data(), inR.data(), outL.data(), outR.data());
            const auto spent = SoakRun::Clock::now() - start;
            run.output.scan(outL.data(), outL.size());
            run.output.scan(outR.data(), outR.size());
            run.record(seconds, kStretchFrames, spent);
        }
        session.report();
    } catch (const std::exception& e) {
        run.fault(e.what());
    }
    return run.finish();
}
