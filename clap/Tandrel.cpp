#include "clap/Tandrel.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "params/DisplayText.h"
#include "params/StateChunk.h"

namespace tandrel {

using namespace clap;

namespace {

TandrelClap& instance(const clap_plugin* plugin) {
    return *static_cast<TandrelClap*>(plugin->plugin_data);
}

// The host record's functions answer through these; every call goes to the
// object behind plugin_data.
bool CLAP_ABI pluginInit(const clap_plugin* p) { return instance(p).init(); }
void CLAP_ABI pluginDestroy(const clap_plugin* p) { delete &instance(p); }
bool CLAP_ABI pluginActivate(const clap_plugin* p, double rate, std::uint32_t, std::uint32_t) {
    return instance(p).activate(rate);
}
// Deactivation keeps the kernel's state, as a VST 2.4 suspend does; and a
// host may wrap every block in start and stop, which must not change the sound.
void CLAP_ABI pluginDeactivate(const clap_plugin*) {}
bool CLAP_ABI pluginStartProcessing(const clap_plugin*) { return true; }
void CLAP_ABI pluginStopProcessing(const clap_plugin*) {}
void CLAP_ABI pluginReset(const clap_plugin* p) { instance(p).reset(); }
clap_process_status CLAP_ABI pluginProcess(const clap_plugin* p, const clap_process* data) {
    return data == nullptr ? CLAP_PROCESS_ERROR : instance(p).process(*data);
}
const void* CLAP_ABI pluginExtension(const clap_plugin* p, const char* id) {
    return id == nullptr ? nullptr : instance(p).extension(id);
}
void CLAP_ABI pluginOnMainThread(const clap_plugin*) {}

// One stereo port each way, the output able to overwrite the input.
constexpr clap_id kMainPortId = 0;
std::uint32_t CLAP_ABI portCount(const clap_plugin*, bool) { return 1; }
bool CLAP_ABI portInfo(const clap_plugin*, std::uint32_t index, bool isInput,
                       clap_audio_port_info* info) {
    if (index != 0 || info == nullptr) return false;
    *info = {};
    info->id = kMainPortId;
    std::strncpy(info->name, isInput ? "Input" : "Output", sizeof info->name - 1);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = kMainPortId;
    return true;
}
constexpr clap_plugin_audio_ports kAudioPorts = {portCount, portInfo};

std::uint32_t CLAP_ABI parameterCount(const clap_plugin*) { return kParameterCount; }
bool CLAP_ABI parameterInfo(const clap_plugin* p, std::uint32_t index, clap_param_info* info) {
    return info != nullptr && instance(p).parameterInfo(index, *info);
}
bool CLAP_ABI parameterValue(const clap_plugin* p, clap_id id, double* value) {
    return value != nullptr && instance(p).parameterValue(id, *value);
}
bool CLAP_ABI valueToText(const clap_plugin* p, clap_id id, double value, char* text,
                          std::uint32_t capacity) {
    return instance(p).valueToText(id, value, text, capacity);
}
bool CLAP_ABI textToValue(const clap_plugin* p, clap_id id, const char* text, double* value) {
    return value != nullptr && instance(p).textToValue(id, text, *value);
}
void CLAP_ABI flushParameters(const clap_plugin* p, const clap_input_events* in,
                              const clap_output_events*) {
    instance(p).flush(in);
}
constexpr clap_plugin_params kParams = {parameterCount, parameterInfo, parameterValue,
                                        valueToText,    textToValue,   flushParameters};

bool CLAP_ABI saveState(const clap_plugin* p, const clap_ostream* stream) {
    return stream != nullptr && stream->write != nullptr && instance(p).save(*stream);
}
bool CLAP_ABI loadState(const clap_plugin* p, const clap_istream* stream) {
    return stream != nullptr && stream->read != nullptr && instance(p).load(*stream);
}
constexpr clap_plugin_state kState = {saveState, loadState};

std::uint32_t CLAP_ABI latency(const clap_plugin*) { return 0; }
constexpr clap_plugin_latency kLatency = {latency};

// The dither and the dynamics keep the output moving after the input stops:
// infinite, as the smallest value that means it, which a host reading the
// count as signed still sees as positive.
std::uint32_t CLAP_ABI tail(const clap_plugin*) { return 0x7FFFFFFFu; }
constexpr clap_plugin_tail kTail = {tail};

bool sameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// What a core-space value event for one of the ten parameters sets, clamped
// into 0..1 and kept as a float, as VST 2.4 keeps its parameters; nothing
// for any other event, which then changes nothing and does not cut the block.
struct ParameterChange {
    std::size_t index;
    float value;
};

std::optional<ParameterChange> parameterChange(const clap_event_header* event) {
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value))
        return std::nullopt;
    clap_event_param_value change;
    std::memcpy(&change, event, sizeof change);
    if (change.param_id >= kParameterCount || std::isnan(change.value)) return std::nullopt;
    const double value = change.value < 0.0 ? 0.0 : (change.value > 1.0 ? 1.0 : change.value);
    return ParameterChange{change.param_id, static_cast<float>(value)};
}

std::uint32_t eventCount(const clap_input_events* events) {
    return events != nullptr && events->size != nullptr && events->get != nullptr
               ? events->size(events)
               : 0;
}

// A main port's two channels of one sample size, or null.
template <class Sample>
Sample* const* stereoChannels(const clap_audio_buffer& buffer) {
    Sample* const* channels;
    if constexpr (std::is_same_v<Sample, double>)
        channels = buffer.data64;
    else
        channels = buffer.data32;
    return buffer.channel_count == 2 && channels != nullptr && channels[0] != nullptr &&
                   channels[1] != nullptr
               ? channels
               : nullptr;
}

// A port whose two channels are given in exactly one sample size.
bool holdsOneSampleSize(const clap_audio_buffer& buffer) {
    return (stereoChannels<float>(buffer) != nullptr) !=
           (stereoChannels<double>(buffer) != nullptr);
}

constexpr std::size_t kMaxStalledWrites = 16;

}  // namespace

TandrelClap::TandrelClap(const clap_host* host, const clap_plugin_descriptor* descriptor)
    : host(host) {
    plugin = {descriptor,
              this,
              pluginInit,
              pluginDestroy,
              pluginActivate,
              pluginDeactivate,
              pluginStartProcessing,
              pluginStopProcessing,
              pluginReset,
              pluginProcess,
              pluginExtension,
              pluginOnMainThread};
    for (std::size_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].store(kParameters[i].defaultValue, std::memory_order_relaxed);
    kernel.reset();
    createdKernel = kernel;
}

// The host's extensions may be asked for from here on.
bool TandrelClap::init() {
    if (host->get_extension != nullptr) {
        const auto* params =
            static_cast<const clap_host_params*>(host->get_extension(host, CLAP_EXT_PARAMS));
        if (params != nullptr && params->rescan != nullptr) hostParams = params;
    }
    return true;
}

// The rate reaches the kernel as the 32-bit float a VST 2.4 host's rate is.
bool TandrelClap::activate(double rate) {
    if (!(rate > 0.0)) return false;
    sampleRate.store(static_cast<float>(rate), std::memory_order_relaxed);
    return true;
}

// Every filter, detector and ramp back to where it started, the noise with
// the seeds drawn at creation: the C library's rand() may lock, and the audio
// thread must not. The parameters stay.
void TandrelClap::reset() { kernel = createdKernel; }

BlockSettings<VstRules> TandrelClap::blockSettings() const {
    BlockSettings<VstRules> settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        settings.values[i] = parameterValues[i].load(std::memory_order_relaxed);
    settings.sampleRate = sampleRate.load(std::memory_order_relaxed);
    return settings;
}

// The block is cut at the time of every change to one of the ten
// parameters: each piece runs as one kernel block with the values in force
// from its first frame, as a VST 2.4 host that splits its blocks at
// automation events sends them. A time out of order or past the block is
// held to the piece under way or the block's end.
template <class Sample>
void TandrelClap::processPieces(const clap_input_events* events, Sample* const* inputs,
                                Sample* const* outputs, std::int32_t frames) {
    std::int32_t position = 0;
    const auto renderTo = [&](std::int32_t end) {
        if (end <= position) return;
        if (inputs != nullptr)
            kernel.process(inputs[0] + position, inputs[1] + position, outputs[0] + position,
                           outputs[1] + position, end - position, blockSettings());
        position = end;
    };
    const std::uint32_t count = eventCount(events);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header* event = events->get(events, i);
        const std::optional<ParameterChange> change = parameterChange(event);
        if (!change) continue;
        renderTo(event->time < static_cast<std::uint32_t>(frames)
                     ? static_cast<std::int32_t>(event->time)
                     : frames);
        parameterValues[change->index].store(change->value, std::memory_order_relaxed);
    }
    renderTo(frames);
}

// Mixed sample sizes: the input is converted into the output's buffers,
// which the kernel then processes in place.
template <class Sample>
void TandrelClap::processBuffers(const clap_process& data, std::int32_t frames) {
    using Other = std::conditional_t<std::is_same_v<Sample, double>, float, double>;
    Sample* const* outputs = stereoChannels<Sample>(data.audio_outputs[0]);
    Sample* const* inputs = stereoChannels<Sample>(data.audio_inputs[0]);
    if (inputs == nullptr) {
        Other* const* given = stereoChannels<Other>(data.audio_inputs[0]);
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i)
                outputs[c][i] = static_cast<Sample>(given[c][i]);
        inputs = outputs;
    }
    processPieces(data.in_events, inputs, outputs, frames);
}

clap_process_status TandrelClap::process(const clap_process& data) {
    if (data.frames_count > 0x7FFFFFFFu) return CLAP_PROCESS_ERROR;
    const auto frames = static_cast<std::int32_t>(data.frames_count);
    if (frames == 0) {
        processPieces<float>(data.in_events, nullptr, nullptr, 0);
        return CLAP_PROCESS_CONTINUE;
    }
    if (data.audio_inputs_count < 1 || data.audio_outputs_count < 1 ||
        data.audio_inputs == nullptr || data.audio_outputs == nullptr ||
        !holdsOneSampleSize(data.audio_inputs[0]) || !holdsOneSampleSize(data.audio_outputs[0]))
        return CLAP_PROCESS_ERROR;
    clap_audio_buffer& out = data.audio_outputs[0];
    // The output's sample size chooses the kernel's path, as VST 2.4's two
    // process calls do.
    if (stereoChannels<double>(out) != nullptr)
        processBuffers<double>(data, frames);
    else
        processBuffers<float>(data, frames);
    // The dither never holds a channel at one value.
    out.constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

const void* TandrelClap::extension(const char* id) const {
    if (sameText(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (sameText(id, CLAP_EXT_PARAMS)) return &kParams;
    if (sameText(id, CLAP_EXT_STATE)) return &kState;
    if (sameText(id, CLAP_EXT_LATENCY)) return &kLatency;
    if (sameText(id, CLAP_EXT_TAIL)) return &kTail;
    return nullptr;
}

// The parameter's ID is its index; the value range is the normalised 0..1,
// so the plain value is the one every other format stores.
bool TandrelClap::parameterInfo(std::uint32_t index, clap_param_info& info) const {
    if (index >= kParameterCount) return false;
    info = {};
    info.id = index;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = nullptr;
    std::strncpy(info.name, kParameters[index].name, sizeof info.name - 1);
    info.min_value = 0.0;
    info.max_value = 1.0;
    info.default_value = kParameters[index].defaultValue;
    return true;
}

bool TandrelClap::parameterValue(clap_id id, double& value) const {
    if (id >= kParameterCount) return false;
    value = parameterValues[id].load(std::memory_order_relaxed);
    return true;
}

// The VST 2.4 display text, cut to the host's capacity.
bool TandrelClap::valueToText(clap_id id, double value, char* text, std::uint32_t capacity) const {
    if (id >= kParameterCount || text == nullptr || capacity == 0) return false;
    const int limit = capacity - 1 < static_cast<std::uint32_t>(kDisplayTextLength)
                          ? capacity - 1
                          : kDisplayTextLength;
    writeDisplayText(static_cast<float>(value), text, limit);
    return true;
}

// A decimal from 0 to 1, read so that its value displays as the same text.
bool TandrelClap::textToValue(clap_id id, const char* text, double& value) const {
    if (id >= kParameterCount) return false;
    const std::optional<float> read = valueFromDisplayText(text);
    if (!read || !(*read >= 0.0f && *read <= 1.0f)) return false;
    value = *read;
    return true;
}

void TandrelClap::flush(const clap_input_events* events) {
    const std::uint32_t count = eventCount(events);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const std::optional<ParameterChange> change = parameterChange(events->get(events, i)))
            parameterValues[change->index].store(change->value, std::memory_order_relaxed);
}

// The 40-byte chunk, written in as many pieces as the stream takes; a stream
// that stops taking bytes fails the save.
bool TandrelClap::save(const clap_ostream& stream) const {
    ParameterValues values;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i] = parameterValues[i].load(std::memory_order_relaxed);
    const StateChunk chunk = encodeStateChunk(values);
    std::size_t written = 0;
    std::size_t stalls = 0;
    while (written < chunk.size()) {
        const std::uint64_t left = chunk.size() - written;
        const std::int64_t wrote = stream.write(&stream, chunk.data() + written, left);
        if (wrote < 0 || static_cast<std::uint64_t>(wrote) > left) return false;
        if (wrote == 0 && ++stalls > kMaxStalledWrites) return false;
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Exactly one chunk: a stream that ends early, fails, holds more than the
// chunk or a value that is not a number is not a state of ours and changes
// nothing. Values outside 0..1 are clamped, as VST 2.4 restores them.
bool TandrelClap::load(const clap_istream& stream) {
    StateChunk chunk{};
    std::size_t filled = 0;
    while (filled < chunk.size()) {
        const std::uint64_t left = chunk.size() - filled;
        const std::int64_t got = stream.read(&stream, chunk.data() + filled, left);
        if (got <= 0 || static_cast<std::uint64_t>(got) > left) return false;
        filled += static_cast<std::size_t>(got);
    }
    std::uint8_t beyond = 0;
    if (stream.read(&stream, &beyond, 1) != 0) return false;
    const ParameterValues restored = decodeStateChunk(chunk.data());
    for (float v : restored)
        if (std::isnan(v)) return false;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].store(restored[i], std::memory_order_relaxed);
    if (hostParams != nullptr) hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

}  // namespace tandrel
