#pragma once
// The VST plug-in object: one insert of the effect. It owns the ten parameter
// values, the program name, the capability answers and the whole kernel
// state, and hands the kernel one snapshot of the parameters and the sample
// rate per block.
//
// Threads: the processing entries run on the host's audio thread; the
// parameter and chunk calls may come from any other thread at the same time.
// The parameters are relaxed atomics, so both sides see whole values without
// a lock; a value written during a block takes effect at the next block.
//
// Chunks: getChunk hands the host bytes that this object owns, valid until
// the same thread calls getChunk again or the object closes, as hosts expect
// (they copy the chunk at once). Each calling thread has a buffer of its own,
// so two threads saving at the same time never write the same bytes; the
// buffers are found under a short lock that only getChunk takes. The audio
// thread takes no lock.

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/StripKernel.h"
#include "params/ParameterTable.h"
#include "params/StateChunk.h"
#include "vst/sdk/AudioEffectX.h"

namespace tandrel {

class Tandrel final : public vst::AudioEffectX {
public:
    using VstInt32 = vst::VstInt32;

    explicit Tandrel(vst::audioMasterCallback audioMaster);
    ~Tandrel() override;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    vst::VstPlugCategory getPlugCategory() override;

private:
    static_assert(std::atomic<float>::is_always_lock_free &&
                  sizeof(std::atomic<float>) == sizeof(float));

    static bool isParameterIndex(VstInt32 index) {
        return static_cast<std::uint32_t>(index) < kParameterCount;
    }
    BlockSettings<VstRules> blockSettings() const;

    char programName[vst::kVstMaxProgNameLen + 1];
    std::set<std::string> canDoAnswers;
    std::array<std::atomic<float>, kParameterCount> parameterValues;
    StripKernel<VstRules> kernel;
    // What getChunk last handed the host on each thread that asked.
    std::mutex chunksForHostLock;
    std::map<std::thread::id, StateChunk> chunksForHost;
};

}  // namespace tandrel
