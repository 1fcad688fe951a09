#pragma once
// A small VST3 host of our own: it loads a module from its bundle through the
// entry points (ModuleEntry or InitDll, GetPluginFactory, and ModuleExit or
// ExitDll at the end) and speaks to the plug-in only through the binary
// interface of vst3/sdk, as a real host does. The host side's objects (a
// memory stream, parameter changes) live here too.

#include <cstdint>
#include <string>
#include <vector>

#include "params/ParameterTable.h"
#include "vst3/sdk/Vst3Factory.h"
#include "vst3/sdk/Vst3Processing.h"

namespace tandrel::vst3host {

using namespace vst3;

// The folder of this platform's binary inside a bundle, as hosts name it.
const char* bundleArchitecture();
// Name.vst3/Contents/<architecture>/Name.so (or Name.vst3 on Windows).
std::string bundleBinary(const std::string& bundle);

// A loaded module: entered on construction, left and unloaded on destruction.
class Vst3Module {
public:
    // Throws std::runtime_error when the binary cannot be loaded, lacks an
    // entry point or its entry refuses.
    explicit Vst3Module(const std::string& bundle);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // The exported routine of that name, or null.
    void* entry(const char* name) const;
    // The module's factory, one reference held by this object.
    IPluginFactory& factory() const { return *pluginFactory; }

private:
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
};

// A host object that lives on the host's stack: counting references is moot.
template <class Interface>
class HostObject : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = sameId(iid, FUnknown::iid) || sameId(iid, Interface::iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A stream over bytes in memory, and the ways a host's stream can let a
// plug-in down: `readLimit` caps how many bytes reads deliver in all (a
// short stream), `largestRead` how many one read delivers; `failReads` and
// `failWrites` make every read or write fail, `overstateReads` makes reads
// report one byte more than asked for.
class MemoryStream final : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initial) : bytes(std::move(initial)) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t readLimit = SIZE_MAX;
    std::size_t largestRead = SIZE_MAX;
    bool failReads = false;
    bool failWrites = false;
    bool overstateReads = false;
    std::size_t delivered = 0;  // bytes handed out by reads so far
};

// A stream holding the state chunk of these values.
MemoryStream chunkStream(const ParameterValues& values);

// The changes of one parameter within a block.
class ParameterQueue final : public HostObject<IParamValueQueue> {
public:
    explicit ParameterQueue(ParamID id) : id(id) {}
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID id;
    std::vector<Point> points;
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

    // Appends a point to the parameter's queue, making the queue if needed.
    void add(ParamID id, int32 offset, ParamValue value);
    std::vector<ParameterQueue> queues;
};

// One plug-in object made by the factory as a component, with its processor
// and controller found by queryInterface, initialised; terminated and
// released on destruction.
class Vst3Instance {
public:
    explicit Vst3Instance(const Vst3Module& module);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    IComponent& component() { return *componentRole; }
    IAudioProcessor& processor() { return *processorRole; }
    IEditController& controller() { return *controllerRole; }

    // setupProcessing at this rate and sample size, then setActive and
    // setProcessing, as the call order has it; deactivates first if active.
    void start(double sampleRate, int32 symbolicSampleSize, int32 maxBlock = 4096);
    void stop();

    // The ten values of the component's saved state: the ones its next block uses.
    ParameterValues componentValues();
    // The ten values the controller answers getParamNormalized with.
    ParameterValues controllerValues();

    // One process() call over stereo buffers; the changes may be null.
    template <class Sample>
    tresult process(Sample* inL, Sample* inR, Sample* outL, Sample* outR, int32 frames,
                    IParameterChanges* changes);

private:
    IComponent* componentRole = nullptr;
    IAudioProcessor* processorRole = nullptr;
    IEditController* controllerRole = nullptr;
    bool active = false;
};

// The class ID the factory lists first.
std::vector<char> firstClassId(IPluginFactory& factory);

}  // namespace tandrel::vst3host
