// The LV2 plug-in: one instance per insert over the kernel under VST rules in
// single precision, so that the same calls give the bits of the VST 2.4
// plug-in's processReplacing. The control ports are read once at the start of
// each run, the rate given at instantiation reaches the kernel as the float a
// VST 2.4 host's rate is, and the noise seeds are drawn from rand() at
// instantiation. Activation restores the state of a fresh instance, the same
// seeds included, so a re-activated instance renders as a new one would from
// the same seeds. run neither allocates, locks nor logs.

#include <lv2/core/lv2.h>

#include <array>
#include <cstdint>
#include <new>

#include "core/StripKernel.h"
#include "lv2/Ports.h"
#include "params/PluginIdentity.h"

namespace tandrel::lv2 {
namespace {

struct Instance {
    explicit Instance(double rate) : sampleRate(static_cast<float>(rate)) {
        kernel.reset();
        seedL = kernel.noiseStateL;
        seedR = kernel.noiseStateR;
    }

    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    float* outputLeft = nullptr;
    float* outputRight = nullptr;
    std::array<const float*, kParameterCount> controls{};
    // What an unconnected control port leaves the parameter at: its last value.
    ParameterValues values = defaultParameterValues();
    float sampleRate;
    std::uint32_t seedL, seedR;
    StripKernel<VstRules> kernel;
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    return new (std::nothrow) Instance(rate);
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Instance& self = *static_cast<Instance*>(handle);
    switch (port) {
    case kInputLeft: self.inputLeft = static_cast<const float*>(data); break;
    case kInputRight: self.inputRight = static_cast<const float*>(data); break;
    case kOutputLeft: self.outputLeft = static_cast<float*>(data); break;
    case kOutputRight: self.outputRight = static_cast<float*>(data); break;
    default:
        if (port - kFirstControlPort < kParameterCount)
            self.controls[port - kFirstControlPort] = static_cast<const float*>(data);
    }
}

// A fresh instance's state with the seeds drawn at instantiation, so that
// rand() is called at instantiation only.
void activate(LV2_Handle handle) {
    Instance& self = *static_cast<Instance*>(handle);
    self.kernel = StripKernel<VstRules>(self.kernel.encoding());
    self.kernel.noiseStateL = self.seedL;
    self.kernel.noiseStateR = self.seedR;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& self = *static_cast<Instance*>(handle);
    BlockSettings<VstRules> settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (self.controls[i] != nullptr) self.values[i] = *self.controls[i];
    settings.values = self.values;
    settings.sampleRate = self.sampleRate;
    // A host that leaves an audio port unconnected gets a block without
    // frames: the parameters still move, nothing is read or written.
    const bool connected = self.inputLeft && self.inputRight && self.outputLeft && self.outputRight;
    self.kernel.process(self.inputLeft, self.inputRight, self.outputLeft, self.outputRight,
                        connected ? static_cast<VstRules::FrameCount>(frames) : 0, settings);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kLv2Uri, instantiate, connectPort, activate,
                                    run,     deactivate,  cleanup,     extensionData};

}  // namespace
}  // namespace tandrel::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &tandrel::lv2::kDescriptor : nullptr;
}
