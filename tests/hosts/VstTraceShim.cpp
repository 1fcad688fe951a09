// A stand-in plug-in that records what a real host asks of Tandrel. It loads
// the real library from its own folder, hands the host the real effect record
// with the record's entries routed through here, and writes one line per call
// to a log beside itself. Runs of identical lines are written once with their
// count, so a render of thousands of blocks stays readable.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <xmmintrin.h>

#include "vst/sdk/AEffect.h"

#include "tests/hosts/TraceLog.h"

#if defined(_WIN32)
#include <windows.h>
// Puts logging functions between a VST2 host and the real plug-in by rewriting function pointers
// in the effect record. VSTPluginMain opens the log, loads the library and calls its entry with
// tracedHost as the host callback, so calls in that direction are logged as well. It then saves
// five entries of the record and puts the traced functions in their place. From then on a host
// call runs through a traced function, which forwards it to the saved pointer. The saved pointers
// and the log are globals shared by the instances in the process.
#define TRACE_ENTRY extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#include <unistd.h>
// C linkage keeps the name unmangled for the host's lookup, and default visibility exports it even
// from a library built with hidden symbols.
#define TRACE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

TraceLog traceLog;
// Must be set before the real entry runs, because a plug-in may call the host while it is still
// being created.
vst::audioMasterCallback hostCallback = nullptr;
// The real functions behind the traced ones. There is one set per process and a later
// VSTPluginMain overwrites it, so the shim rests on the library's effects sharing the same entry
// functions.
vst::AEffectDispatcherProc realDispatcher = nullptr;
vst::AEffectProcessProc realProcessReplacing = nullptr;
vst::AEffectProcessDoubleProc realProcessDoubleReplacing = nullptr;
vst::AEffectSetParameterProc realSetParameter = nullptr;
vst::AEffectGetParameterProc realGetParameter = nullptr;

// An opcode without a case returns plain "opcode". The callers print the number beside the name,
// so an unlisted 1000 reads as "opcode(1000)".
const char* dispatcherName(VstInt32 opcode) {
    switch (opcode) {
    case vst::effOpen: return "effOpen";
    case vst::effClose: return "effClose";
    case vst::effSetProgram: return "effSetProgram";
    case vst::effGetProgram: return "effGetProgram";
    case vst::effSetProgramName: return "effSetProgramName";
    case vst::effGetProgramName: return "effGetProgramName";
    case vst::effGetParamLabel: return "effGetParamLabel";
    case vst::effGetParamDisplay: return "effGetParamDisplay";
    case vst::effGetParamName: return "effGetParamName";
    case vst::effSetSampleRate: return "effSetSampleRate";
    case vst::effSetBlockSize: return "effSetBlockSize";
    case vst::effMainsChanged: return "effMainsChanged";
    case vst::effEditGetRect: return "effEditGetRect";
    case vst::effEditOpen: return "effEditOpen";
    case vst::effEditClose: return "effEditClose";
    case vst::effEditIdle: return "effEditIdle";
    case vst::effIdentify: return "effIdentify";
    case vst::effGetChunk: return "effGetChunk";
    case vst::effSetChunk: return "effSetChunk";
    case vst::effProcessEvents: return "effProcessEvents";
    case vst::effCanBeAutomated: return "effCanBeAutomated";
    case vst::effString2Parameter: return "effString2Parameter";
    case vst::effGetProgramNameIndexed: return "effGetProgramNameIndexed";
    case vst::effGetInputProperties: return "effGetInputProperties";
    case vst::effGetOutputProperties: return "effGetOutputProperties";
    case vst::effGetPlugCategory: return "effGetPlugCategory";
    case vst::effSetSpeakerArrangement: return "effSetSpeakerArrangement";
    case vst::effSetBlockSizeAndSampleRate: return "effSetBlockSizeAndSampleRate";
    case vst::effSetBypass: return "effSetBypass";
    case vst::effGetEffectName: return "effGetEffectName";
    case vst::effGetVendorString: return "effGetVendorString";
    case vst::effGetProductString: return "effGetProductString";
    case vst::effGetVendorVersion: return "effGetVendorVersion";
    case vst::effVendorSpecific: return "effVendorSpecific";
    case vst::effCanDo: return "effCanDo";
    case vst::effGetTailSize: return "effGetTailSize";
    case vst::effGetParameterProperties: return "effGetParameterProperties";
    case vst::effGetVstVersion: return "effGetVstVersion";
    case vst::effStartProcess: return "effStartProcess";
    case vst::effStopProcess: return "effStopProcess";
    case vst::effSetProcessPrecision: return "effSetProcessPrecision";
    case vst::effGetNumMidiInputChannels: return "effGetNumMidiInputChannels";
    case vst::effGetNumMidiOutputChannels: return "effGetNumMidiOutputChannels";
    default: return "opcode";
    }
}

const char* hostName(VstInt32 opcode) {
    switch (opcode) {
    case vst::audioMasterAutomate: return "audioMasterAutomate";
    case vst::audioMasterVersion: return "audioMasterVersion";
    case vst::audioMasterCurrentId: return "audioMasterCurrentId";
    case vst::audioMasterIdle: return "audioMasterIdle";
    case vst::audioMasterWantMidi: return "audioMasterWantMidi";
    case vst::audioMasterGetTime: return "audioMasterGetTime";
    case vst::audioMasterIOChanged: return "audioMasterIOChanged";
    case vst::audioMasterGetSampleRate: return "audioMasterGetSampleRate";
    case vst::audioMasterGetBlockSize: return "audioMasterGetBlockSize";
    case vst::audioMasterCanDo: return "audioMasterCanDo";
    default: return "opcode";
    }
}

// Texts the plug-in writes into the host's buffer on these requests.
bool answersWithText(VstInt32 opcode) {
    // Decides whether ptr may be printed as a string. For other opcodes it can point to a struct,
    // binary data or another pointer, so an opcode belongs here only if its buffer holds
    // terminated text after the call.
    switch (opcode) {
    case vst::effGetProgramName:
    case vst::effGetParamLabel:
    case vst::effGetParamDisplay:
    case vst::effGetParamName:
    case vst::effGetEffectName:
    case vst::effGetVendorString:
    case vst::effGetProductString: return true;
    default: return false;
    }
}

VstIntPtr VSTCALLBACK tracedHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                 void* ptr, float opt) {
    // Forwarded before logging, so that the line can carry the host's answer. Calls made while the
    // real entry runs are logged above the "effect:" line.
    const VstIntPtr result = hostCallback(effect, opcode, index, value, ptr, opt);
    // Here ptr is the text of the question, so it is printed. For the other opcodes its type
    // varies, and the line leaves it out.
    if (opcode == vst::audioMasterCanDo && ptr != nullptr)
        traceLog.write("plug-in -> host %s(%d) \"%s\" = %lld", hostName(opcode), opcode,
                       static_cast<const char*>(ptr), static_cast<long long>(result));
    else
        traceLog.write("plug-in -> host %s(%d) index=%d value=%lld opt=%g = %lld", hostName(opcode),
                       opcode, index, static_cast<long long>(value), static_cast<double>(opt),
                       static_cast<long long>(result));
    return result;
}

VstIntPtr VSTCALLBACK tracedDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                       VstIntPtr value, void* ptr, float opt) {
    const char* name = dispatcherName(opcode);
    if (opcode == vst::effCanDo) {
        // The question is copied before the call, so the line shows what the host asked even if
        // the buffer changes during it.
        const std::string query = ptr != nullptr ? static_cast<const char*>(ptr) : "(null)";
        const VstIntPtr result = realDispatcher(effect, opcode, index, value, ptr, opt);
        traceLog.write("%s(%d) \"%s\" = %lld", name, opcode, query.c_str(),
                       static_cast<long long>(result));
        return result;
    }
    // Closing is logged before it is forwarded, and without a result. Lines written while the
    // plug-in shuts down therefore follow this one.
    if (opcode == vst::effClose) traceLog.write("%s(%d)", name, opcode);
    const VstIntPtr result = realDispatcher(effect, opcode, index, value, ptr, opt);
    if (opcode == vst::effClose) return result;
    // The buffer is read after the call, when the plug-in has filled it.
    if (answersWithText(opcode) && ptr != nullptr)
        traceLog.write("%s(%d) index=%d -> \"%s\" = %lld", name, opcode, index,
                       static_cast<const char*>(ptr), static_cast<long long>(result));
    else
        traceLog.write("%s(%d) index=%d value=%lld ptr=%s opt=%g = %lld", name, opcode, index,
                       static_cast<long long>(value), ptr != nullptr ? "set" : "null",
                       static_cast<double>(opt), static_cast<long long>(result));
    return result;
}

void VSTCALLBACK tracedProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 sampleFrames) {
    // Logged before the real call, so mxcsr shows the floating-point state the host hands over:
    // 0x1f80 is the processor's default, and 0x9fc0 is the same with flush-to-zero (0x8000) and
    // denormals-are-zero (0x0040) on. The low six bits are sticky exception flags, so equal blocks
    // can still give different lines and break a run.
    traceLog.write("processReplacing frames=%d %s mxcsr=0x%04x", sampleFrames,
                   inputs[0] == outputs[0] ? "in place" : "separate buffers", _mm_getcsr());
    realProcessReplacing(effect, inputs, outputs, sampleFrames);
}

void VSTCALLBACK tracedProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                              VstInt32 sampleFrames) {
    // The first channel's pointers decide the wording; the other channels are not compared.
    traceLog.write("processDoubleReplacing frames=%d %s mxcsr=0x%04x", sampleFrames,
                   inputs[0] == outputs[0] ? "in place" : "separate buffers", _mm_getcsr());
    realProcessDoubleReplacing(effect, inputs, outputs, sampleFrames);
}

void VSTCALLBACK tracedSetParameter(AEffect* effect, VstInt32 index, float value) {
    // Nine significant digits tell two different floats apart: 0.1f is written as 0.100000001. The
    // line comes before the call, so a host callback made during it is logged below.
    traceLog.write("setParameter index=%d value=%.9g", index, static_cast<double>(value));
    realSetParameter(effect, index, value);
}

float VSTCALLBACK tracedGetParameter(AEffect* effect, VstInt32 index) {
    const float value = realGetParameter(effect, index);
    traceLog.write("getParameter index=%d = %.9g", index, static_cast<double>(value));
    return value;
}

using EntryProc = AEffect*(VSTCALLBACK*)(vst::audioMasterCallback);

#if defined(_WIN32)
std::string ownPath() {
    HMODULE self = nullptr;
    // Finds the module that contains this function's address, which is the shim and not the host's
    // executable. The second flag leaves the module's reference count alone, so there is nothing
    // to free afterwards.
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ownPath), &self);
    // Zero-filled, so a failed lookup gives an empty path.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    return path;
}
constexpr char kSeparator = '\\';
EntryProc loadEntry(const std::string& library) {
    HMODULE module = LoadLibraryA(library.c_str());
    if (module == nullptr) return nullptr;
    // VSTPluginMain is the usual VST 2.4 entry name; older plug-ins export "main", so that is
    // tried second. Null is returned if neither exists.
    FARPROC entry = GetProcAddress(module, "VSTPluginMain");
    if (entry == nullptr) entry = GetProcAddress(module, "main");
    return reinterpret_cast<EntryProc>(reinterpret_cast<void*>(entry));
}
long processId() { return static_cast<long>(GetCurrentProcessId()); }
#else
std::string ownPath() {
    Dl_info info{};
    // Looks up the file that holds this function's address, which is the shim's own library. An
    // unknown name gives an empty path.
    dladdr(reinterpret_cast<void*>(&ownPath), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}
constexpr char kSeparator = '/';
EntryProc loadEntry(const std::string& library) {
    // RTLD_LOCAL keeps the real library's VSTPluginMain from mixing with the one exported here;
    // dlsym finds it through the handle.
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    void* entry = dlsym(module, "VSTPluginMain");
    if (entry == nullptr) entry = dlsym(module, "main");
    return reinterpret_cast<EntryProc>(entry);
}
long processId() { return static_cast<long>(getpid()); }
#endif

}  // namespace

TRACE_ENTRY AEffect* VSTCALLBACK VSTPluginMain(vst::audioMasterCallback audioMaster) {
    const std::string self = ownPath();
    // The folder keeps its separator and the stem loses the extension: "/plug/shim.so" gives
    // "/plug/" and "/plug/shim", so the log is "/plug/shim.log". With no separator, npos + 1 wraps
    // to 0 and the folder is empty.
    const std::string folder = self.substr(0, self.find_last_of(kSeparator) + 1);
    const std::string stem = self.substr(0, self.find_last_of('.'));
    traceLog.open(stem + ".log");
    traceLog.write("process %ld: VSTPluginMain, loading %s%s", processId(), folder.c_str(),
                   TRACE_TARGET);

    const EntryProc realEntry = loadEntry(folder + TRACE_TARGET);
    // A null callback is refused here because tracedHost forwards to it without a test of its own.
    // Both cases write the same line.
    if (realEntry == nullptr || audioMaster == nullptr) {
        traceLog.write("cannot load the plug-in");
        return nullptr;
    }
    hostCallback = audioMaster;
    // The plug-in receives tracedHost in place of the host's callback and keeps calling it for as
    // long as it lives, so hostCallback has to stay valid that long.
    AEffect* effect = realEntry(&tracedHost);
    if (effect == nullptr) {
        traceLog.write("the plug-in returned no effect");
        return nullptr;
    }
    traceLog.write("effect: inputs=%d outputs=%d params=%d programs=%d flags=0x%x id=0x%08x",
                   effect->numInputs, effect->numOutputs, effect->numParams, effect->numPrograms,
                   effect->flags, static_cast<unsigned>(effect->uniqueID));
    // The entries are saved before they are replaced below. In the opposite order the saved
    // pointers would name the traced functions, and each call would forward to itself without end.
    realDispatcher = effect->dispatcher;
    realProcessReplacing = effect->processReplacing;
    realProcessDoubleReplacing = effect->processDoubleReplacing;
    realSetParameter = effect->setParameter;
    realGetParameter = effect->getParameter;
    effect->dispatcher = &tracedDispatcher;
    effect->processReplacing = &tracedProcessReplacing;
    effect->processDoubleReplacing = &tracedProcessDoubleReplacing;
    effect->setParameter = &tracedSetParameter;
    effect->getParameter = &tracedGetParameter;
    // The host gets the plug-in's own record, so the fields that were not rewritten, such as the
    // counts, flags and ID, are the real ones.
    return effect;
}
