/*
 * Loads a VST3 bundle, runs one plug-in object from it and supplies the host-side streams and
 * parameter changes that object is handed. A Vst3Module must outlive each Vst3Instance made from
 * it, because the instance's calls and releases run code inside the loaded library. An instance
 * takes the factory's first class, asks it for its other roles, and is started before audio goes
 * through process. Refusals the host cannot work with become std::runtime_error, while process
 * hands the plug-in's own result code back to the caller.
 */
#include "Vst3TestHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "VstTestHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tandrel::vst3host {

// _WIN64 has to be tested first, because 64-bit Windows builds define _WIN32 as well.
const char* bundleArchitecture() {
#if defined(_WIN64)
    return "x86_64-win";
#elif defined(_WIN32)
    return "x86-win";
#elif defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#endif
}

// Takes the binary's name from the bundle's last path component: "out/Foo.vst3/" loses its
// trailing slash, then the folder, then the extension, leaving "Foo". A path without a slash works
// too, since npos + 1 wraps to 0 and the whole string is kept.
std::string bundleBinary(const std::string& bundle) {
    std::string name = bundle;
    while (!name.empty() && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.rfind(".vst3"));
#if defined(_WIN32)
    const char* suffix = ".vst3";
#else
    const char* suffix = ".so";
#endif
    return bundle + "/Contents/" + bundleArchitecture() + "/" + name + suffix;
}

namespace {
using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
#if defined(_WIN32)
using InitDllProc = bool(PLUGIN_API*)();
#else
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
#endif
}  // namespace

Vst3Module::Vst3Module(const std::string& bundle) {
    const std::string binary = bundleBinary(bundle);
#if defined(_WIN32)
    handle = reinterpret_cast<void*>(LoadLibraryA(vsthost::nativePath(binary).c_str()));
#else
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the plug-in's symbols from satisfying libraries loaded afterwards.
    handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) throw std::runtime_error("cannot load " + binary);
    const auto getFactory = reinterpret_cast<GetFactoryProc>(entry("GetPluginFactory"));
#if defined(_WIN32)
    const auto init = reinterpret_cast<InitDllProc>(entry("InitDll"));
    // InitDll is optional: it is called only when exported, and only once the factory routine is
    // known to exist.
    if (getFactory == nullptr || (init != nullptr && !init()))
        throw std::runtime_error(binary + ": no factory or InitDll refused");
#else
    const auto moduleEntry = reinterpret_cast<ModuleEntryProc>(entry("ModuleEntry"));
    // The test for ModuleExit is what lets the destructor call it without a null check.
    // ModuleEntry comes last in the condition, so it runs only when the other routines are
    // present.
    if (getFactory == nullptr || moduleEntry == nullptr || entry("ModuleExit") == nullptr ||
        !moduleEntry(handle))
        throw std::runtime_error(binary + ": an entry point is missing or ModuleEntry refused");
#endif
    pluginFactory = getFactory();
    if (pluginFactory == nullptr) throw std::runtime_error(binary + ": GetPluginFactory gave null");
}

Vst3Module::~Vst3Module() {
    // The factory's code lives in the library, so its reference goes back before the exit routine
    // runs and the library is unloaded.
    pluginFactory->release();
#if defined(_WIN32)
    if (const auto exitDll = reinterpret_cast<InitDllProc>(entry("ExitDll"))) exitDll();
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    reinterpret_cast<ModuleExitProc>(entry("ModuleExit"))();
    dlclose(handle);
#endif
}

void* Vst3Module::entry(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (failReads) return kInternalError;
    if (numBytes < 0) return kInvalidArgument;
    // Clamping the position to the size keeps the unsigned subtraction from wrapping after a seek
    // past the end; such a read delivers 0 bytes and still succeeds.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(numBytes),
                                          bytes.size() - std::min(position, bytes.size()));
    // The smallest limit wins. With 10 bytes left in the stream, readLimit 36, delivered 30 and
    // largestRead 4, a request for 16 gives min(10, 6, 4) = 4.
    n = std::min({n, readLimit - std::min(readLimit, delivered), largestRead});
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    delivered += n;
    // Overstating changes only the reported count; position and delivered advance by the bytes
    // really copied.
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n) + (overstateReads ? 1 : 0);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (failWrites) return kInternalError;
    if (numBytes < 0) return kInvalidArgument;
    const std::size_t n = static_cast<std::size_t>(numBytes);
    // Writing past the end grows the stream, and a gap left by an earlier seek is filled with
    // zeros. Writing inside it overwrites without shortening.
    if (bytes.size() < position + n) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

// Any mode other than kIBSeekSet and kIBSeekCur counts from the end. A target before the start is
// refused with the position unchanged, but one beyond the end is accepted.
tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    const int64 base = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(position)
                                            : static_cast<int64>(bytes.size());
    if (base + pos < 0) return kInvalidArgument;
    position = static_cast<std::size_t>(base + pos);
    if (result != nullptr) *result = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

// The chunk is the values' raw memory, in the machine's own byte order. The stream's position
// starts at 0, so a plug-in can read it at once.
MemoryStream chunkStream(const ParameterValues& values) {
    std::vector<std::uint8_t> bytes(sizeof values);
    std::memcpy(bytes.data(), values.data(), sizeof values);
    return MemoryStream(std::move(bytes));
}

tresult PLUGIN_API ParameterQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

// Points stay in the order they are added, without sorting or merging of equal offsets, so the
// caller decides the order the plug-in sees.
tresult PLUGIN_API ParameterQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    index = getPointCount();
    points.push_back({sampleOffset, value});
    return kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

// An ID that already has a queue gets that one back, so no parameter is listed twice through this
// call. The returned pointer holds only until another queue is added, since growing the vector may
// move its elements.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id) {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    index = getParameterCount();
    queues.emplace_back(id);
    return &queues.back();
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    int32 pointIndex = 0;
    addParameterData(id, index)->addPoint(offset, value, pointIndex);
}

std::vector<char> firstClassId(IPluginFactory& factory) {
    PClassInfo info{};
    if (factory.getClassInfo(0, &info) != kResultOk) throw std::runtime_error("no class 0");
    // The ID is 16 raw bytes that may include zeros, so it is copied by length and not as a
    // string.
    return std::vector<char>(info.cid, info.cid + 16);
}

Vst3Instance::Vst3Instance(const Vst3Module& module) {
    const std::vector<char> cid = firstClassId(module.factory());
    void* object = nullptr;
    if (module.factory().createInstance(cid.data(), IComponent::iid.data(), &object) != kResultOk ||
        object == nullptr)
        throw std::runtime_error("createInstance gave no component");
    componentRole = static_cast<IComponent*>(object);
    // Each successful queryInterface adds a reference of its own, which is why the destructor
    // releases all three roles even if they are one object.
    if (componentRole->queryInterface(IAudioProcessor::iid.data(), &object) != kResultOk)
        throw std::runtime_error("the component is no audio processor");
    processorRole = static_cast<IAudioProcessor*>(object);
    if (componentRole->queryInterface(IEditController::iid.data(), &object) != kResultOk)
        throw std::runtime_error("the component is no edit controller");
    controllerRole = static_cast<IEditController*>(object);
    if (componentRole->initialize(nullptr) != kResultOk)
        throw std::runtime_error("initialize refused");
}

Vst3Instance::~Vst3Instance() {
    stop();
    componentRole->terminate();
    controllerRole->release();
    processorRole->release();
    componentRole->release();
}

void Vst3Instance::start(double sampleRate, int32 symbolicSampleSize, int32 maxBlock) {
    // Setup belongs to the inactive state, so a running instance is stopped first. If
    // setupProcessing refuses, the instance stays stopped.
    stop();
    ProcessSetup setup{kRealtime, symbolicSampleSize, maxBlock, sampleRate};
    if (processorRole->setupProcessing(setup) != kResultOk)
        throw std::runtime_error("setupProcessing refused");
    componentRole->setActive(1);
    processorRole->setProcessing(1);
    active = true;
}

// Undoes start in reverse order. It does nothing when inactive, so start and the destructor can
// call it unconditionally.
void Vst3Instance::stop() {
    if (!active) return;
    processorRole->setProcessing(0);
    componentRole->setActive(0);
    active = false;
}

ParameterValues Vst3Instance::componentValues() {
    MemoryStream saved;
    // The exact size check protects the copy below, which fills the whole array from the saved
    // bytes.
    if (componentRole->getState(&saved) != kResultOk ||
        saved.bytes.size() != sizeof(ParameterValues))
        throw std::runtime_error("getState gave no chunk");
    ParameterValues values;
    std::memcpy(values.data(), saved.bytes.data(), sizeof values);
    return values;
}

ParameterValues Vst3Instance::controllerValues() {
    ParameterValues values;
    for (ParamID id = 0; id < kParameterCount; ++id)
        values[id] = static_cast<float>(controllerRole->getParamNormalized(id));
    return values;
}

template <class Sample>
tresult Vst3Instance::process(Sample* inL, Sample* inR, Sample* outL, Sample* outR, int32 frames,
                              IParameterChanges* changes) {
    Sample* inputChannels[] = {inL, inR};
    Sample* outputChannels[] = {outL, outR};
    AudioBusBuffers input{};
    AudioBusBuffers output{};
    input.numChannels = output.numChannels = 2;
    constexpr bool kDouble = std::is_same_v<Sample, double>;
    if constexpr (kDouble) {
        input.channelBuffers64 = inputChannels;
        output.channelBuffers64 = outputChannels;
    } else {
        input.channelBuffers32 = inputChannels;
        output.channelBuffers32 = outputChannels;
    }
    // Every flag starts set, so the check after the call can tell whether the plug-in cleared them
    // itself.
    output.silenceFlags = ~0ull;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kDouble ? kSample64 : kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = changes;
    const tresult result = processorRole->process(data);
    // A successful block with frames must leave all flags at zero, even if its output happens to
    // be silent. Empty blocks and failed calls are exempt.
    if (result == kResultOk && frames > 0 && output.silenceFlags != 0)
        throw std::runtime_error("silence flags set on a processed block");
    return result;
}

// The template's body is visible only in this source file, so other sources can link to just these
// two sample types.
template tresult Vst3Instance::process<float>(float*, float*, float*, float*, int32,
                                              IParameterChanges*);
template tresult Vst3Instance::process<double>(double*, double*, double*, double*, int32,
                                               IParameterChanges*);

}  // namespace tandrel::vst3host
