/*
 * Joins the host-facing effect interface to the audio kernel for one stereo instance. Host calls
 * read or change ten atomic parameter values, and each processing call copies them with the sample
 * rate into one settings object that serves the kernel for the whole block. Saving encodes the
 * same values into a buffer kept per calling thread; restoring decodes a chunk and stores the
 * values back, so the next block picks them up.
 */
#include "vst/Tandrel.h"

#include "params/PluginIdentity.h"
#include "vst/sdk/VstStrings.h"

namespace tandrel {

using vst::VstInt32;

namespace {
// With a count of zero, the base dispatcher's range test refuses every program change and the
// current program stays 0.
constexpr VstInt32 kProgramCount = 0;
constexpr const char* kCanDoAnswers[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};
}  // namespace

Tandrel::Tandrel(vst::audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kProgramCount, static_cast<VstInt32>(kParameterCount)) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].store(kParameters[i].defaultValue, std::memory_order_relaxed);
    kernel.reset();
    for (const char* answer : kCanDoAnswers) canDoAnswers.insert(answer);
    setNumInputs(2);
    setNumOutputs(2);
    // Hosts store this number in their projects to find the effect again, so changing it would
    // orphan saved sessions.
    setUniqueID(vst::fourCharCode('t', 'd', 'r', 'l'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    // Tells the host to save and restore through getChunk and setChunk rather than value by value.
    programsAreChunks(true);
    vst::copyText(programName, "Default", vst::kVstMaxProgNameLen);
}

Tandrel::~Tandrel() = default;

BlockSettings<VstRules> Tandrel::blockSettings() const {
    BlockSettings<VstRules> settings;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        settings.values[i] = parameterValues[i].load(std::memory_order_relaxed);
    settings.sampleRate = getSampleRate();
    return settings;
}

void Tandrel::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    kernel.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, blockSettings());
}

void Tandrel::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    kernel.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, blockSettings());
}

// Outside the ten announced parameters a write has nowhere to go and is ignored.
void Tandrel::setParameter(VstInt32 index, float value) {
    // The index test compares as unsigned, so -1 becomes 4294967295 and fails just as 10 does.
    if (isParameterIndex(index))
        parameterValues[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

float Tandrel::getParameter(VstInt32 index) {
    if (!isParameterIndex(index)) return 0.0f;
    return parameterValues[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

void Tandrel::setProgramName(char* name) {
    vst::copyText(programName, name, vst::kVstMaxProgNameLen);
}

void Tandrel::getProgramName(char* name) {
    vst::copyText(name, programName, vst::kVstMaxProgNameLen);
}

void Tandrel::getParameterLabel(VstInt32 index, char* label) {
    if (isParameterIndex(index))
        vst::copyText(label, kParameters[static_cast<std::size_t>(index)].vstLabel,
                      vst::kVstMaxParamStrLen);
}

void Tandrel::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        vst::float2string(getParameter(index), text, vst::kVstMaxParamStrLen);
}

void Tandrel::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index))
        vst::copyText(text, kParameters[static_cast<std::size_t>(index)].name,
                      vst::kVstMaxParamStrLen);
}

// Programs and banks are the same 40 bytes.
VstInt32 Tandrel::getChunk(void** data, bool) {
    if (data == nullptr) return 0;
    ParameterValues values;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        values[i] = parameterValues[i].load(std::memory_order_relaxed);
    // Encoding comes before the lock, so threads saving together wait only for the map lookup and
    // the copy.
    const StateChunk encoded = encodeStateChunk(values);
    const std::lock_guard<std::mutex> lock(chunksForHostLock);
    // The first call from a thread creates its entry. Map nodes stay put when others are inserted,
    // so pointers given to other threads remain valid.
    StateChunk& chunkForHost = chunksForHost[std::this_thread::get_id()];
    chunkForHost = encoded;
    *data = chunkForHost.data();
    return static_cast<VstInt32>(kStateChunkSize);
}

// A chunk too short to hold the ten values is not ours and changes nothing.
VstInt32 Tandrel::setChunk(void* data, VstInt32 byteSize, bool) {
    // The cast keeps the comparison signed: -1 is refused like 39, while 40 and anything larger
    // passes.
    if (data == nullptr || byteSize < static_cast<VstInt32>(kStateChunkSize)) return 0;
    const ParameterValues restored = decodeStateChunk(data);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].store(restored[i], std::memory_order_relaxed);
    return 0;
}

bool Tandrel::getEffectName(char* name) {
    if (name == nullptr) return false;
    vst::copyText(name, kEffectName, vst::kVstMaxEffectNameLen);
    return true;
}

bool Tandrel::getVendorString(char* text) {
    if (text == nullptr) return false;
    vst::copyText(text, kVendorName, vst::kVstMaxVendorStrLen);
    return true;
}

bool Tandrel::getProductString(char* text) {
    if (text == nullptr) return false;
    vst::copyText(text, kProductName, vst::kVstMaxProductStrLen);
    return true;
}

VstInt32 Tandrel::getVendorVersion() { return kVendorVersion; }

// Matches whole strings, case included: "x2in2out" gives 1, while "receiveVstMidiEvent" is absent
// and gives -1, so resume() never asks the host for MIDI.
VstInt32 Tandrel::canDo(char* text) {
    if (text == nullptr) return -1;
    return canDoAnswers.count(std::string(text)) != 0 ? 1 : -1;
}

vst::VstPlugCategory Tandrel::getPlugCategory() { return vst::kPlugCategEffect; }

}  // namespace tandrel
