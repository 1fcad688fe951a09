#include "vst3/Tandrel.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "params/DisplayText.h"
#include "params/StateChunk.h"
#include "vst3/sdk/Vst3Strings.h"

namespace tandrel {

using namespace vst3;

namespace {

// One parameter's queue of points within a block, read point by point. A
// point's offset is held within 0..numSamples; a point the host cannot
// deliver is skipped.
class PointCursor {
public:
    void start(IParamValueQueue* source, int32 numSamples) {
        queue = source;
        count = source->getPointCount();
        next = 0;
        frames = numSamples;
        load();
    }
    bool started() const { return queue != nullptr; }
    bool pending() const { return started() && loaded; }
    int32 offset() const { return pointOffset; }
    ParamValue value() const { return pointValue; }
    void advance() {
        ++next;
        load();
    }

private:
    void load() {
        loaded = false;
        for (; next < count; ++next) {
            int32 at = 0;
            ParamValue v = 0.0;
            if (queue->getPoint(next, at, v) != kResultOk) continue;
            pointOffset = at < 0 ? 0 : (at > frames ? frames : at);
            pointValue = v;
            loaded = true;
            return;
        }
    }

    IParamValueQueue* queue = nullptr;
    int32 count = 0;
    int32 next = 0;
    int32 frames = 0;
    bool loaded = false;
    int32 pointOffset = 0;
    ParamValue pointValue = 0.0;
};

template <class Sample>
Sample** channelsOf(AudioBusBuffers& bus) {
    if constexpr (std::is_same_v<Sample, double>)
        return bus.channelBuffers64;
    else
        return bus.channelBuffers32;
}

// The first bus's two channels, or null when it has not exactly two.
template <class Sample>
Sample** stereoChannels(AudioBusBuffers* buses, int32 count) {
    if (count < 1 || buses == nullptr || buses[0].numChannels != 2) return nullptr;
    Sample** channels = channelsOf<Sample>(buses[0]);
    return channels != nullptr && channels[0] != nullptr && channels[1] != nullptr ? channels
                                                                                   : nullptr;
}

// Zeros in every output channel the host gave, flagged as silent, so that a
// block the kernel cannot run leaves no stale audio behind.
template <class Sample>
void silenceOutputs(ProcessData& data) {
    if (data.outputs == nullptr) return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        Sample** channels = channelsOf<Sample>(bus);
        if (channels == nullptr) continue;
        uint64 silent = 0;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (channels[c] == nullptr) continue;
            std::fill_n(channels[c], data.numSamples, Sample{0});
            if (c < 64) silent |= uint64{1} << c;
        }
        bus.silenceFlags = silent;
    }
}

// The state chunk at the stream's position, exactly its length; a stream
// that delivers less gives kResultFalse.
tresult readStateChunk(IBStream* state, ParameterValues& values) {
    if (state == nullptr) return kInvalidArgument;
    StateChunk chunk{};
    int32 filled = 0;
    while (filled < static_cast<int32>(kStateChunkSize)) {
        const int32 wanted = static_cast<int32>(kStateChunkSize) - filled;
        int32 got = 0;
        if (state->read(chunk.data() + filled, wanted, &got) != kResultOk || got <= 0 ||
            got > wanted)
            return kResultFalse;
        filled += got;
    }
    values = decodeStateChunk(chunk.data());
    return kResultOk;
}

// The rate reaches the kernel as the 32-bit float a VST 2.4 host's rate is.
// Up to 2^24 Hz that float holds every whole rate; past it, it does not.
constexpr double kLargestSampleRate = 16777216.0;

bool isCarriedSampleRate(double rate) {
    return rate > 0.0 && rate <= kLargestSampleRate && static_cast<float>(rate) > 0.0f;
}

}  // namespace

TandrelVst3::TandrelVst3() {
    store(processorValues, defaultParameterValues());
    store(controllerValues, defaultParameterValues());
    kernel.reset();
}

void TandrelVst3::store(AtomicValues& values, const ParameterValues& from) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i].store(from[i], std::memory_order_relaxed);
}

tresult PLUGIN_API TandrelVst3::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) || sameId(iid, IComponent::iid))
        *obj = static_cast<IComponent*>(this);
    else if (sameId(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (sameId(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API TandrelVst3::addRef() {
    return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API TandrelVst3::release() {
    const uint32 left = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// A host may initialise and terminate each role of the one object; every
// call succeeds and changes nothing.
tresult PLUGIN_API TandrelVst3::initialize(FUnknown*) { return kResultOk; }
tresult PLUGIN_API TandrelVst3::terminate() { return kResultOk; }

// The controller is this object, found by queryInterface: there is no
// separate controller class.
tresult PLUGIN_API TandrelVst3::getControllerClassId(TUID) { return kNotImplemented; }

// The modes concern instruments; an effect has nothing to change.
tresult PLUGIN_API TandrelVst3::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API TandrelVst3::getBusCount(MediaType type, BusDirection dir) {
    return isMainAudioBus(type, dir, 0) ? 1 : 0;
}

tresult PLUGIN_API TandrelVst3::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                           BusInfo& bus) {
    if (!isMainAudioBus(type, dir, index)) return kInvalidArgument;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    copyText(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API TandrelVst3::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

// The buses are always processed; switching one off or on is accepted.
tresult PLUGIN_API TandrelVst3::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    return isMainAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

// Deactivation keeps the kernel's state, as a VST 2.4 suspend does.
tresult PLUGIN_API TandrelVst3::setActive(TBool) { return kResultOk; }

// A chunk the stream cannot deliver whole changes nothing.
tresult TandrelVst3::setProcessorState(IBStream* state) {
    ParameterValues restored;
    const tresult result = readStateChunk(state, restored);
    if (result == kResultOk) store(processorValues, restored);
    return result;
}

tresult TandrelVst3::getProcessorState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    ParameterValues values;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i] = processorValues[i].load(std::memory_order_relaxed);
    StateChunk chunk = encodeStateChunk(values);
    int32 written = 0;
    if (state->write(chunk.data(), static_cast<int32>(chunk.size()), &written) != kResultOk ||
        written != static_cast<int32>(chunk.size()))
        return kResultFalse;
    return kResultOk;
}

// One stereo bus each way; any other request is refused and stereo stays.
tresult PLUGIN_API TandrelVst3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
        inputs[0] == kStereo && outputs[0] == kStereo)
        return kResultTrue;
    return kResultFalse;
}

tresult PLUGIN_API TandrelVst3::getBusArrangement(BusDirection dir, int32 index,
                                                  SpeakerArrangement& arr) {
    if (!isMainAudioBus(kAudio, dir, index)) return kInvalidArgument;
    arr = kStereo;
    return kResultOk;
}

tresult PLUGIN_API TandrelVst3::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                              : kResultFalse;
}

uint32 PLUGIN_API TandrelVst3::getLatencySamples() { return 0; }

// A refused set-up keeps the one in force. A set-up while active is taken
// too: the next block runs at the new rate.
tresult PLUGIN_API TandrelVst3::setupProcessing(ProcessSetup& setup) {
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue ||
        !isCarriedSampleRate(setup.sampleRate))
        return kInvalidArgument;
    sampleRate.store(static_cast<float>(setup.sampleRate), std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API TandrelVst3::setProcessing(TBool) { return kResultOk; }

BlockSettings<VstRules> TandrelVst3::blockSettings() const {
    BlockSettings<VstRules> settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        settings.values[i] = processorValues[i].load(std::memory_order_relaxed);
    settings.sampleRate = sampleRate.load(std::memory_order_relaxed);
    return settings;
}

// The block is cut at every automation point: each piece runs as one kernel
// block with the values in force from its first frame, as a VST 2.4 host that
// splits its blocks at automation events sends them. Without buffers (or
// with no frames) only the changes are applied. Of several queues for one
// parameter the first counts.
template <class Sample>
void TandrelVst3::processPieces(ProcessData& data, Sample** inputs, Sample** outputs) {
    const int32 n = data.numSamples;
    std::array<PointCursor, kParameterCount> cursors{};
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr) continue;
            const ParamID id = queue->getParameterId();
            if (isParameterId(id) && !cursors[id].started()) cursors[id].start(queue, n);
        }
    }
    const auto applyPointsUpTo = [&](int32 position) {
        for (std::size_t id = 0; id < kParameterCount; ++id)
            for (PointCursor& c = cursors[id]; c.pending() && c.offset() <= position; c.advance())
                processorValues[id].store(static_cast<float>(c.value()), std::memory_order_relaxed);
    };

    applyPointsUpTo(0);
    for (int32 position = 0; position < n;) {
        int32 end = n;
        for (const PointCursor& c : cursors)
            if (c.pending() && c.offset() < end) end = c.offset();
        if (inputs != nullptr)
            kernel.process(inputs[0] + position, inputs[1] + position, outputs[0] + position,
                           outputs[1] + position, end - position, blockSettings());
        position = end;
        applyPointsUpTo(position);
    }
}

template <class Sample>
void TandrelVst3::processBlock(ProcessData& data) {
    Sample** inputs = stereoChannels<Sample>(data.inputs, data.numInputs);
    Sample** outputs = stereoChannels<Sample>(data.outputs, data.numOutputs);
    if (inputs == nullptr || outputs == nullptr) {
        processPieces<Sample>(data, nullptr, nullptr);
        silenceOutputs<Sample>(data);
        return;
    }
    processPieces(data, inputs, outputs);
    // The dither never leaves a channel all zeros.
    data.outputs[0].silenceFlags = 0;
}

tresult PLUGIN_API TandrelVst3::process(ProcessData& data) {
    if (data.numSamples < 0 || canProcessSampleSize(data.symbolicSampleSize) != kResultTrue)
        return kInvalidArgument;
    if (data.symbolicSampleSize == kSample64)
        processBlock<double>(data);
    else
        processBlock<float>(data);
    return kResultOk;
}

// The dither and the dynamics keep the output moving after the input stops.
uint32 PLUGIN_API TandrelVst3::getTailSamples() { return kInfiniteTail; }

tresult TandrelVst3::setControllerState(IBStream* state) {
    return state != nullptr ? kResultOk : kInvalidArgument;
}

tresult TandrelVst3::getControllerState(IBStream* state) {
    return state != nullptr ? kResultOk : kInvalidArgument;
}

// The controller's view of the component's state; the blocks' values stay.
tresult PLUGIN_API TandrelVst3::setComponentState(IBStream* state) {
    ParameterValues restored;
    const tresult result = readStateChunk(state, restored);
    if (result == kResultOk) store(controllerValues, restored);
    return result;
}

int32 PLUGIN_API TandrelVst3::getParameterCount() { return static_cast<int32>(kParameterCount); }

tresult PLUGIN_API TandrelVst3::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) {
    if (paramIndex < 0 || !isParameterId(static_cast<ParamID>(paramIndex))) return kInvalidArgument;
    const tandrel::ParameterInfo& p = kParameters[static_cast<std::size_t>(paramIndex)];
    info.id = static_cast<ParamID>(paramIndex);
    copyText(info.title, p.name);
    copyText(info.shortTitle, p.name);
    copyText(info.units, p.vstLabel);
    info.stepCount = 0;
    info.defaultNormalizedValue = p.defaultValue;
    info.unitId = kRootUnitId;
    info.flags = vst3::ParameterInfo::kCanAutomate;
    return kResultOk;
}

tresult PLUGIN_API TandrelVst3::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                      String128 string) {
    if (!isParameterId(id) || string == nullptr) return kInvalidArgument;
    char text[kDisplayTextLength + 1];
    writeDisplayText(static_cast<float>(valueNormalized), text, kDisplayTextLength);
    copyText(string, text, 128);
    return kResultOk;
}

// The inverse of the display: the smallest float not below the typed
// decimal, which shows as the text typed. Only a plain decimal from 0 to 1,
// in ASCII within a String128, is taken.
tresult PLUGIN_API TandrelVst3::getParamValueByString(ParamID id, TChar* string,
                                                      ParamValue& valueNormalized) {
    if (!isParameterId(id) || string == nullptr) return kInvalidArgument;
    char text[128];
    if (!readAsciiText(string, text, sizeof text)) return kResultFalse;
    const std::optional<float> value = valueFromDisplayText(text);
    if (!value || !(*value >= 0.0f && *value <= 1.0f)) return kResultFalse;
    valueNormalized = *value;
    return kResultOk;
}

// The parameters have no unit beyond their 0..1 value: plain and normalised
// are the same number.
ParamValue PLUGIN_API TandrelVst3::normalizedParamToPlain(ParamID, ParamValue valueNormalized) {
    return valueNormalized;
}

ParamValue PLUGIN_API TandrelVst3::plainParamToNormalized(ParamID, ParamValue plainValue) {
    return plainValue;
}

ParamValue PLUGIN_API TandrelVst3::getParamNormalized(ParamID id) {
    if (!isParameterId(id)) return 0.0;
    return controllerValues[id].load(std::memory_order_relaxed);
}

// The controller's value, kept as a float as given, as the VST 2.4 plug-in's
// setParameter keeps it. The blocks take it only when the host sends it.
tresult PLUGIN_API TandrelVst3::setParamNormalized(ParamID id, ParamValue value) {
    if (!isParameterId(id)) return kInvalidArgument;
    controllerValues[id].store(static_cast<float>(value), std::memory_order_relaxed);
    return kResultOk;
}

// Nothing here edits a parameter on its own, so the handler is never called.
tresult PLUGIN_API TandrelVst3::setComponentHandler(IComponentHandler*) { return kResultOk; }

IPlugView* PLUGIN_API TandrelVst3::createView(FIDString) { return nullptr; }

}  // namespace tandrel
