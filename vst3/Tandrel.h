#pragma once
// The VST3 plug-in object: one insert of the effect, serving as the
// component, the audio processor and the edit controller at once, over the
// same kernel, parameter table and state chunk as the VST 2.4 plug-in.
//
// The controller and the processor keep their own parameter values. The
// controller's are the host's view (getParamNormalized, the generic editor),
// set by setParamNormalized and setComponentState. The processor's are the
// ones the blocks use, set only at the points of process()'s parameter
// queues and by the component's setState: an edit reaches the audio only as
// the host sends it, at its place in the block.
//
// Threads: process() runs on the host's audio thread; the parameter and
// state calls come from the host's other threads at the same time. All
// values and the sample rate are relaxed atomics, as in the VST 2.4 plug-in:
// both sides see whole values without a lock, and a state restored during a
// block takes effect at the next one. The audio thread neither allocates,
// locks nor logs.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/StripKernel.h"
#include "params/ParameterTable.h"
#include "vst3/sdk/Vst3Processing.h"

namespace tandrel {

class TandrelVst3 final : public vst3::ComponentRole<TandrelVst3>,
                          public vst3::IAudioProcessor,
                          public vst3::ControllerRole<TandrelVst3> {
public:
    using tresult = vst3::tresult;
    using int32 = vst3::int32;
    using uint32 = vst3::uint32;
    using TBool = vst3::TBool;
    using ParamID = vst3::ParamID;
    using ParamValue = vst3::ParamValue;

    // Draws the noise seeds from the C library's rand().
    TandrelVst3();

    // FUnknown, for all three roles.
    tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginBase, for both the component and the controller.
    tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent.
    tresult PLUGIN_API getControllerClassId(vst3::TUID classId) override;
    tresult PLUGIN_API setIoMode(vst3::IoMode mode) override;
    int32 PLUGIN_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir, int32 index,
                                  vst3::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(vst3::RoutingInfo& inInfo,
                                      vst3::RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(vst3::MediaType type, vst3::BusDirection dir, int32 index,
                                   TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    // IComponent's setState and getState: the processor's values as the
    // state chunk.
    tresult setProcessorState(vst3::IBStream* state);
    tresult getProcessorState(vst3::IBStream* state);

    // IAudioProcessor.
    tresult PLUGIN_API setBusArrangements(vst3::SpeakerArrangement* inputs, int32 numIns,
                                          vst3::SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(vst3::BusDirection dir, int32 index,
                                         vst3::SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(vst3::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(vst3::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IEditController. Its own state is empty: its values come from the
    // component's state, through setComponentState.
    tresult setControllerState(vst3::IBStream* state);
    tresult getControllerState(vst3::IBStream* state);
    tresult PLUGIN_API setComponentState(vst3::IBStream* state) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                             vst3::String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, vst3::TChar* string,
                                             ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* PLUGIN_API createView(vst3::FIDString name) override;

private:
    static_assert(std::atomic<float>::is_always_lock_free &&
                  sizeof(std::atomic<float>) == sizeof(float));

    static bool isParameterId(ParamID id) { return id < kParameterCount; }
    static bool isMainAudioBus(vst3::MediaType type, vst3::BusDirection dir, int32 index) {
        return type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
    }
    BlockSettings<VstRules> blockSettings() const;
    template <class Sample>
    void processBlock(vst3::ProcessData& data);
    template <class Sample>
    void processPieces(vst3::ProcessData& data, Sample** inputs, Sample** outputs);

    using AtomicValues = std::array<std::atomic<float>, kParameterCount>;
    static void store(AtomicValues& values, const ParameterValues& from);

    std::atomic<uint32> referenceCount{1};
    AtomicValues processorValues;
    AtomicValues controllerValues;
    std::atomic<float> sampleRate{44100.0f};
    StripKernel<VstRules> kernel;
};

}  // namespace tandrel
