#pragma once
// The CLAP plug-in object: one insert of the effect over the same kernel,
// parameter table and state chunk as the VST 2.4 plug-in, run under the VST
// rules so that the same calls give the same bits.
//
// Threads: process, reset and (while active) flush run on the host's audio
// thread; the parameter and state calls on its main thread, possibly at the
// same time. The parameters and the sample rate are relaxed atomics, as in
// the VST shells: both sides see whole values without a lock, and a value
// written during a block takes effect at the next one. The audio thread
// neither allocates, locks nor logs.

#include <array>
#include <atomic>
#include <cstdint>

#include "clap/sdk/ClapExtensions.h"
#include "core/StripKernel.h"
#include "params/ParameterTable.h"

namespace tandrel {

class TandrelClap {
public:
    // Draws the noise seeds from the C library's rand(); calls nothing on the host.
    TandrelClap(const clap::clap_host* host, const clap::clap_plugin_descriptor* descriptor);
    TandrelClap(const TandrelClap&) = delete;
    TandrelClap& operator=(const TandrelClap&) = delete;

    const clap::clap_plugin* record() const { return &plugin; }

    bool init();
    bool activate(double sampleRate);
    void reset();
    clap::clap_process_status process(const clap::clap_process& data);
    const void* extension(const char* id) const;

    bool parameterInfo(std::uint32_t index, clap::clap_param_info& info) const;
    bool parameterValue(clap::clap_id id, double& value) const;
    bool valueToText(clap::clap_id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue(clap::clap_id id, const char* text, double& value) const;
    void flush(const clap::clap_input_events* events);
    bool save(const clap::clap_ostream& stream) const;
    bool load(const clap::clap_istream& stream);

private:
    static_assert(std::atomic<float>::is_always_lock_free &&
                  sizeof(std::atomic<float>) == sizeof(float));

    BlockSettings<VstRules> blockSettings() const;
    template <class Sample>
    void processBuffers(const clap::clap_process& data, std::int32_t frames);
    template <class Sample>
    void processPieces(const clap::clap_input_events* events, Sample* const* inputs,
                       Sample* const* outputs, std::int32_t frames);

    clap::clap_plugin plugin;
    const clap::clap_host* host;
    const clap::clap_host_params* hostParams = nullptr;
    std::array<std::atomic<float>, kParameterCount> parameterValues;
    std::atomic<float> sampleRate{44100.0f};
    StripKernel<VstRules> kernel;
    // The kernel as created, seeds included: what reset returns to.
    StripKernel<VstRules> createdKernel;
};

}  // namespace tandrel
