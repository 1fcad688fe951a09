// A stand-in VST3 module that records what a real host asks of Tandrel. It
// loads the real module (Tandrel.so) from its own folder, wraps the real
// factory and each plug-in object in objects of its own that forward every
// call, and writes one line per call to TandrelTrace.log beside itself. Runs
// of identical lines are written once with their count, so a render of
// thousands of blocks stays readable.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "vst3/sdk/Vst3Factory.h"
#include "vst3/sdk/Vst3Processing.h"
#include "vst3/sdk/Vst3Strings.h"

#include "tests/hosts/TraceLog.h"

// Sits between a VST3 host and the real module and turns the host's calls into log lines. The host
// enters through ModuleEntry, which opens the log, loads the real library and keeps its version 3
// factory in tracedFactory; GetPluginFactory then hands that object out. Its createInstance builds
// a TracedPlugin over three interfaces of one real object, and from there the host's calls pass
// through the wrapper to the real component, processor or controller. The lines go to the shared
// traceLog, which drops them until it has been opened, so ModuleEntry has to come first.
#define TRACE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

using namespace vst3;

// One log for the factory, the plug-in wrappers and the module entries. A run of repeats is
// counted until a different line arrives, so the count of the last run reaches the file when this
// object is destroyed.
TraceLog traceLog;

// An interface ID by name where the host's question is one we know.
std::string idName(const char* iid) {
    struct Known {
        const char* name;
        InterfaceId id;
    };
    // Built once, on the first call. The IDs made with makeId belong to interfaces that
    // TracedPlugin::queryInterface does not hand out; naming them keeps the host's question
    // readable although the answer is "no interface".
    static const Known known[] = {
        {"FUnknown", FUnknown::iid},
        {"IPluginBase", IPluginBase::iid},
        {"IPluginFactory", IPluginFactory::iid},
        {"IPluginFactory2", IPluginFactory2::iid},
        {"IPluginFactory3", IPluginFactory3::iid},
        {"IComponent", IComponent::iid},
        {"IAudioProcessor", IAudioProcessor::iid},
        {"IEditController", IEditController::iid},
        {"IEditController2", makeId(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)},
        {"IConnectionPoint", makeId(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)},
        {"IProcessContextRequirements", makeId(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)},
        {"IUnitInfo", makeId(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)},
    };
    // A null ID gets its own text here, since the hex loop below would read through it.
    if (iid == nullptr) return "(null)";
    for (const Known& k : known)
        if (sameId(iid, k.id)) return k.name;
    // An ID outside the table is written as 32 hex digits, in the order its bytes lie in memory.
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        // The cast stops sign extension where char is signed: byte 0x9A would otherwise format as
        // FFFFFF9A, and the three-byte buffer would keep just "FF".
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(iid[i]));
        text += hex;
    }
    return text;
}

// A code outside the five listed is written as "error", without its number.
const char* resultName(tresult r) {
    switch (r) {
    case kResultOk: return "ok";
    case kResultFalse: return "false";
    case kNoInterface: return "no interface";
    case kInvalidArgument: return "invalid argument";
    case kNotImplemented: return "not implemented";
    default: return "error";
    }
}

// One plug-in object as the host sees it: each role forwards to the real
// object's, after or before writing its line.
class TracedPlugin final : public ComponentRole<TracedPlugin>,
                           public IAudioProcessor,
                           public ControllerRole<TracedPlugin> {
public:
    // Takes over one reference to each of the three pointers, which release() gives back at the
    // end.
    TracedPlugin(IComponent* component, IAudioProcessor* processor, IEditController* controller)
        : component(component), processor(processor), controller(controller) {}

    // Answers from the wrapper and does not ask the real object, because a pointer to the real
    // object would bypass the log. An interface not listed here is therefore refused even if the
    // real object has it. A new role needs both a base class and a branch here.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        tresult r = kNoInterface;
        if (obj != nullptr) {
            *obj = nullptr;
            // FUnknown and IPluginBase can be reached through the component base and the
            // controller base, so the cast to IComponent picks one of them. Answering FUnknown
            // with the same pointer each time also gives the object one identity, as COM-style
            // comparison expects.
            if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) ||
                sameId(iid, IComponent::iid))
                *obj = static_cast<IComponent*>(this);
            else if (sameId(iid, IAudioProcessor::iid))
                *obj = static_cast<IAudioProcessor*>(this);
            else if (sameId(iid, IEditController::iid))
                *obj = static_cast<IEditController*>(this);
            if (*obj != nullptr) {
                addRef();
                r = kResultOk;
            }
        }
        traceLog.write("queryInterface %s = %s", idName(iid).c_str(), resultName(r));
        return r;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    // The atomic decrement yields zero to just one caller, which alone tears the object down. The
    // three real references go back before the delete, since the pointers live in the wrapper;
    // `left` is a local copy, so returning it afterwards touches no member.
    uint32 PLUGIN_API release() override {
        const uint32 left = --references;
        if (left == 0) {
            traceLog.write("release: last reference");
            controller->release();
            processor->release();
            component->release();
            delete this;
        }
        return left;
    }

    // The host's context goes to the real component unchanged, so what the plug-in asks of that
    // context leaves no line here.
    tresult PLUGIN_API initialize(FUnknown* context) override {
        return logged(component->initialize(context), "initialize (context %s)",
                      context != nullptr ? "given" : "null");
    }
    tresult PLUGIN_API terminate() override { return logged(component->terminate(), "terminate"); }

    tresult PLUGIN_API getControllerClassId(TUID classId) override {
        return logged(component->getControllerClassId(classId), "getControllerClassId");
    }
    tresult PLUGIN_API setIoMode(IoMode mode) override {
        return logged(component->setIoMode(mode), "setIoMode %d", mode);
    }
    // Returns a count and not a tresult, so it writes its own line instead of going through
    // logged().
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
        const int32 n = component->getBusCount(type, dir);
        traceLog.write("getBusCount %s %s = %d", mediaName(type), dirName(dir), n);
        return n;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index,
                                  BusInfo& bus) override {
        return logged(component->getBusInfo(type, dir, index, bus), "getBusInfo %s %s %d",
                      mediaName(type), dirName(dir), index);
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override {
        return logged(component->getRoutingInfo(inInfo, outInfo), "getRoutingInfo");
    }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index,
                                   TBool state) override {
        return logged(component->activateBus(type, dir, index, state), "activateBus %s %s %d %d",
                      mediaName(type), dirName(dir), index, state);
    }
    tresult PLUGIN_API setActive(TBool state) override {
        return logged(component->setActive(state), "setActive %d", state);
    }
    // Not an override: the component and the controller both have a setState with this signature,
    // so the two need separate names in a class that plays both roles.
    tresult setProcessorState(IBStream* state) {
        return logged(component->setState(state), "setState");
    }
    tresult getProcessorState(IBStream* state) {
        return logged(component->getState(state), "getState");
    }

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) override {
        // Logs the bus counts and the first arrangement of each direction. The arrangement is read
        // if the count is positive and the pointer is set, otherwise 0x0 is written. One stereo
        // bus each way, mask 3, reads "in 1 (0x3) out 1 (0x3)".
        return logged(processor->setBusArrangements(inputs, numIns, outputs, numOuts),
                      "setBusArrangements in %d (0x%llx) out %d (0x%llx)", numIns,
                      numIns > 0 && inputs ? static_cast<unsigned long long>(inputs[0]) : 0ull,
                      numOuts,
                      numOuts > 0 && outputs ? static_cast<unsigned long long>(outputs[0]) : 0ull);
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arr) override {
        return logged(processor->getBusArrangement(dir, index, arr), "getBusArrangement %s %d",
                      dirName(dir), index);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override {
        return logged(processor->canProcessSampleSize(size), "canProcessSampleSize %d", size);
    }
    uint32 PLUGIN_API getLatencySamples() override {
        const uint32 n = processor->getLatencySamples();
        traceLog.write("getLatencySamples = %u", n);
        return n;
    }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        return logged(processor->setupProcessing(setup),
                      "setupProcessing mode %d sample size %d max block %d rate %g",
                      setup.processMode, setup.symbolicSampleSize, setup.maxSamplesPerBlock,
                      setup.sampleRate);
    }
    tresult PLUGIN_API setProcessing(TBool state) override {
        return logged(processor->setProcessing(state), "setProcessing %d", state);
    }
    // The block's shape and its automation points, then the real block.
    tresult PLUGIN_API process(ProcessData& data) override {
        // The points are collected before the block is processed, so the line describes what the
        // host passed in. Parameter 3 set to 0.5 at frame 16 adds " 3@16=0.5". The points are part
        // of the text compared for repeats, so blocks join a run only if their automation matches
        // too.
        std::string points;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 q = 0; q < changes->getParameterCount(); ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                if (queue == nullptr) continue;
                for (int32 p = 0; p < queue->getPointCount(); ++p) {
                    // Zeroed so that the line holds defined values if getPoint leaves them unset.
                    int32 offset = 0;
                    ParamValue value = 0;
                    queue->getPoint(p, offset, value);
                    // The longest entry takes 40 characters: ten for the ID, eleven for the
                    // offset, sixteen for the value and three separators.
                    char point[64];
                    std::snprintf(point, sizeof point, " %u@%d=%.9g", queue->getParameterId(),
                                  offset, value);
                    points += point;
                }
            }
        }
        // Compares the first channel of the first bus in each direction. The conditions run left
        // to right and stop at the first missing piece, so a block without buses or buffers is not
        // dereferenced and its line lacks " in place".
        const bool sameBuffers =
            data.numInputs > 0 && data.numOutputs > 0 && data.inputs && data.outputs &&
            data.inputs[0].channelBuffers32 && data.outputs[0].channelBuffers32 &&
            data.inputs[0].channelBuffers32[0] == data.outputs[0].channelBuffers32[0];
        const tresult r = processor->process(data);
        // TraceLog::write keeps 1023 characters of a line, so a very long list of points cuts off
        // the end, where the result stands.
        traceLog.write(
            "process mode %d size %d samples %d buses %d/%d%s context %s events %s%s%s = %s",
            data.processMode, data.symbolicSampleSize, data.numSamples, data.numInputs,
            data.numOutputs, sameBuffers ? " in place" : "", data.processContext ? "given" : "null",
            data.inputEvents ? "given" : "null", points.empty() ? "" : " points", points.c_str(),
            resultName(r));
        return r;
    }
    uint32 PLUGIN_API getTailSamples() override {
        const uint32 n = processor->getTailSamples();
        traceLog.write("getTailSamples = %u", n);
        return n;
    }

    // The controller's counterpart of setProcessorState. Its line carries the interface name, to
    // tell it from the component's plain "setState".
    tresult setControllerState(IBStream* state) {
        return logged(controller->setState(state), "IEditController::setState");
    }
    tresult getControllerState(IBStream* state) {
        return logged(controller->getState(state), "IEditController::getState");
    }
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        return logged(controller->setComponentState(state), "setComponentState");
    }
    int32 PLUGIN_API getParameterCount() override {
        const int32 n = controller->getParameterCount();
        traceLog.write("getParameterCount = %d", n);
        return n;
    }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
        return logged(controller->getParameterInfo(index, info), "getParameterInfo %d", index);
    }
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value,
                                             String128 string) override {
        // The call comes first because the controller fills `string`; 128 is the capacity of a
        // String128.
        const tresult r = controller->getParamStringByValue(id, value, string);
        traceLog.write("getParamStringByValue %u %.9g = %s \"%s\"", id, value, resultName(r),
                       narrowText(string, 128).c_str());
        return r;
    }
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                             ParamValue& value) override {
        return logged(controller->getParamValueByString(id, string, value),
                      "getParamValueByString %u \"%s\"", id, narrowText(string, 128).c_str());
    }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue value) override {
        const ParamValue plain = controller->normalizedParamToPlain(id, value);
        traceLog.write("normalizedParamToPlain %u %.9g = %.9g", id, value, plain);
        return plain;
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue value) override {
        const ParamValue normalized = controller->plainParamToNormalized(id, value);
        traceLog.write("plainParamToNormalized %u %.9g = %.9g", id, value, normalized);
        return normalized;
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
        const ParamValue value = controller->getParamNormalized(id);
        traceLog.write("getParamNormalized %u = %.9g", id, value);
        return value;
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        return logged(controller->setParamNormalized(id, value), "setParamNormalized %u %.9g", id,
                      value);
    }
    // The handler is passed on as it is, so edits the plug-in reports through it go straight to
    // the host and are not logged.
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
        return logged(controller->setComponentHandler(handler), "setComponentHandler (%s)",
                      handler != nullptr ? "given" : "null");
    }
    IPlugView* PLUGIN_API createView(FIDString name) override {
        // Logged before forwarding, so lines written while the view is created follow this one.
        // The host gets the real view, and its later calls on that view are not traced.
        traceLog.write("createView %s", name != nullptr ? name : "(null)");
        return controller->createView(name);
    }

private:
    static const char* mediaName(MediaType t) {
        return t == kAudio ? "audio" : t == kEvent ? "event" : "?";
    }
    static const char* dirName(BusDirection d) {
        return d == kInput ? "input" : d == kOutput ? "output" : "?";
    }
    // The logged call has already run when this is entered, because its result is the first
    // argument; lines written during that call stand above its own. The format attribute counts
    // the implicit `this` as argument 1, hence 3 and 4. The text is cut at 511 characters before
    // the result is added, so a long text does not push the result out.
    tresult logged(tresult r, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        traceLog.write("%s = %s", text, resultName(r));
        return r;
    }

    IComponent* component;
    IAudioProcessor* processor;
    IEditController* controller;
    // Starts at 1 for the creator. createInstance drops that reference after queryInterface has
    // added the host's.
    std::atomic<uint32> references{1};
};

// The real module's factory, asked through this one.
class TracedFactory final : public IPluginFactory3 {
public:
    // Set by ModuleEntry and given back in ModuleExit. The methods below forward through it, so
    // ModuleEntry has to succeed before the host uses this factory.
    IPluginFactory3* real = nullptr;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        tresult r = kNoInterface;
        if (obj != nullptr) {
            *obj = nullptr;
            if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginFactory::iid) ||
                sameId(iid, IPluginFactory2::iid) || sameId(iid, IPluginFactory3::iid)) {
                *obj = static_cast<IPluginFactory3*>(this);
                r = kResultOk;
            }
        }
        traceLog.write("factory queryInterface %s = %s", idName(iid).c_str(), resultName(r));
        return r;
    }
    // The factory is a static object, so it is not counted: a release by the host cannot destroy
    // it, and queryInterface hands out the pointer without adding a reference.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        const tresult r = real->getFactoryInfo(info);
        traceLog.write("getFactoryInfo = %s", resultName(r));
        return r;
    }
    int32 PLUGIN_API countClasses() override {
        const int32 n = real->countClasses();
        traceLog.write("countClasses = %d", n);
        return n;
    }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        const tresult r = real->getClassInfo(index, info);
        traceLog.write("getClassInfo %d = %s", index, resultName(r));
        return r;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        void* made = nullptr;
        // Whatever interface the host names, the real factory is asked for IComponent, and the
        // processor and controller are queried from the same object. This rests on a plug-in that
        // is component and controller in one. The host's own iid is answered by the wrapper below.
        tresult r = real->createInstance(cid, IComponent::iid.data(), &made);
        if (r == kResultOk) {
            auto* component = static_cast<IComponent*>(made);
            void* processor = nullptr;
            void* controller = nullptr;
            component->queryInterface(IAudioProcessor::iid.data(), &processor);
            component->queryInterface(IEditController::iid.data(), &controller);
            auto* traced = new TracedPlugin(component, static_cast<IAudioProcessor*>(processor),
                                            static_cast<IEditController*>(controller));
            // Names the interface asked for but not the outcome, which stands in the
            // queryInterface line that follows.
            traceLog.write("createInstance as %s, process %ld", idName(iid).c_str(),
                           static_cast<long>(getpid()));
            r = traced->queryInterface(iid, obj);
            // Drops the creator's reference. After a successful query the host holds the remaining
            // one; after a failed query the count reaches 0, and the wrapper releases the real
            // object and deletes itself.
            traced->release();
        } else {
            traceLog.write("createInstance as %s = %s", idName(iid).c_str(), resultName(r));
        }
        return r;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        const tresult r = real->getClassInfo2(index, info);
        traceLog.write("getClassInfo2 %d = %s", index, resultName(r));
        return r;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        const tresult r = real->getClassInfoUnicode(index, info);
        traceLog.write("getClassInfoUnicode %d = %s", index, resultName(r));
        return r;
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override {
        const tresult r = real->setHostContext(context);
        traceLog.write("setHostContext = %s", resultName(r));
        return r;
    }
};

TracedFactory tracedFactory;
void* realModule = nullptr;

// dladdr maps the address of a function in this library to the file it was loaded from. The last
// slash is kept: "/plug/shim.so" gives "/plug/". Without a slash find_last_of returns npos, npos +
// 1 wraps to 0, and the folder is empty.
std::string ownFolder() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ownFolder), &info);
    const std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

// Loads the real module beside this one and enters it.
TRACE_ENTRY bool ModuleEntry(void*) {
    const std::string folder = ownFolder();
    // Comes before the first write, which would otherwise be dropped. The file is opened for
    // appending, so several processes can add to one log, and the process number in the next line
    // marks where each starts.
    traceLog.open(folder + "TandrelTrace.log");
    traceLog.write("ModuleEntry, process %ld", static_cast<long>(getpid()));
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a traced call.
    // RTLD_LOCAL keeps the real module's symbols, which have the same entry names as this one's,
    // out of the global scope; they are reached through the handle.
    realModule = dlopen((folder + TRACE_TARGET).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (realModule == nullptr) return false;
    const auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(realModule, "ModuleEntry"));
    const auto getFactory =
        reinterpret_cast<IPluginFactory* (*)()>(dlsym(realModule, "GetPluginFactory"));
    // The order matters: the real ModuleEntry is not run unless both symbols were found, and it
    // must succeed before the factory is fetched. It receives the real library's handle, not the
    // one the host passed to this shim.
    if (entry == nullptr || getFactory == nullptr || !entry(realModule)) return false;
    void* factory3 = nullptr;
    IPluginFactory* factory = getFactory();
    // The query adds a reference of its own, so the one from getFactory can be given back right
    // after it. A null factory3 makes the module report failure to the host.
    factory->queryInterface(IPluginFactory3::iid.data(), &factory3);
    factory->release();
    tracedFactory.real = static_cast<IPluginFactory3*>(factory3);
    return tracedFactory.real != nullptr;
}

TRACE_ENTRY bool ModuleExit() {
    traceLog.write("ModuleExit");
    // Given back before the real ModuleExit runs, because the factory belongs to that module.
    if (tracedFactory.real != nullptr) tracedFactory.real->release();
    const auto exit = reinterpret_cast<bool (*)()>(dlsym(realModule, "ModuleExit"));
    return exit != nullptr && exit();
}

TRACE_ENTRY IPluginFactory* GetPluginFactory() {
    traceLog.write("GetPluginFactory");
    return &tracedFactory;
}
