/*
 * Loads a CLAP module and plays the host for it, so that tests can drive a plug-in through the
 * plain C interface. ClapLibrary opens the module and hands out its factory; ClapInstance creates
 * a plug-in from that factory with a TestHost's record and takes it through activation, processing
 * and state. Calls coming back from the plug-in land in free or static functions that recover
 * their C++ object from the host_data or ctx pointer. Those objects must therefore outlive the
 * plug-in's use of them, and the library must outlive its instances.
 */
#include "ClapTestHost.h"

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

namespace tandrel::claphost {

ClapLibrary::ClapLibrary(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(vsthost::nativePath(path).c_str());
    handle = reinterpret_cast<void*>(module);
    // clap_entry is a data record, not a function, but GetProcAddress returns a function pointer,
    // hence the cast.
    void* symbol =
        module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, "clap_entry")) : nullptr;
#else
    // RTLD_NOW makes an unresolved symbol fail here rather than at some later call; RTLD_LOCAL
    // keeps the module's symbols from being used to resolve those of other libraries.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = handle != nullptr ? dlsym(handle, "clap_entry") : nullptr;
#endif
    if (handle == nullptr) throw std::runtime_error("cannot load " + path);
    entryRecord = static_cast<const clap_plugin_entry*>(symbol);
    // The order matters: the record must exist before its version is read, and init may be called
    // only once the version is known to be compatible.
    if (entryRecord == nullptr || !clap_version_is_compatible(entryRecord->clap_version) ||
        !entryRecord->init(vsthost::nativePath(path).c_str()))
        throw std::runtime_error(path + ": no compatible clap_entry, or its init refused");
}

// deinit is code inside the module, so it has to run before the module is unloaded.
ClapLibrary::~ClapLibrary() {
    entryRecord->deinit();
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// The factory belongs to the module; the reference is good only while this library stays loaded.
const clap_plugin_factory& ClapLibrary::factory() const {
    const void* factory = entryRecord->get_factory(CLAP_PLUGIN_FACTORY_ID);
    if (factory == nullptr) throw std::runtime_error("no plug-in factory");
    return *static_cast<const clap_plugin_factory*>(factory);
}

namespace {

// host_data is set to the TestHost itself in its constructor, so the cast gives back the same
// object.
TestHost& hostOf(const clap_host* host) { return *static_cast<TestHost*>(host->host_data); }

void CLAP_ABI rescan(const clap_host* host, std::uint32_t flags) {
    hostOf(host).note("params.rescan", flags);
}
void CLAP_ABI clearParam(const clap_host* host, clap_id, std::uint32_t flags) {
    hostOf(host).note("params.clear", flags);
}
void CLAP_ABI requestFlush(const clap_host* host) { hostOf(host).note("params.request_flush", 0); }
// Has static lifetime, so a plug-in may keep the pointer it got from hostExtension.
constexpr clap_host_params kHostParams = {rescan, clearParam, requestFlush};

// Every query is noted, including those answered with null. The params extension is the only one
// offered, and a null id is turned away before strcmp would read it.
const void* CLAP_ABI hostExtension(const clap_host* host, const char* id) {
    hostOf(host).note("get_extension", 0);
    return id != nullptr && std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &kHostParams : nullptr;
}
void CLAP_ABI requestRestart(const clap_host* host) { hostOf(host).note("request_restart", 0); }
void CLAP_ABI requestProcess(const clap_host* host) { hostOf(host).note("request_process", 0); }
void CLAP_ABI requestCallback(const clap_host* host) { hostOf(host).note("request_callback", 0); }

}  // namespace

TestHost::TestHost()
    : host{CLAP_VERSION, this,          "Tandrel test host", "quillworks",   "",
           "1.0.0",      hostExtension, requestRestart,      requestProcess, requestCallback} {}

// Returns a copy made under the lock, so a test can walk the list while another thread is still
// adding calls.
std::vector<HostCall> TestHost::calls() const {
    const std::lock_guard<std::mutex> lock(callsLock);
    return noted;
}

void TestHost::clearCalls() {
    const std::lock_guard<std::mutex> lock(callsLock);
    noted.clear();
}

// The calling thread's id is kept with the call, so a test can check which thread the plug-in
// called from.
void TestHost::note(const char* name, std::uint32_t flags) {
    const std::lock_guard<std::mutex> lock(callsLock);
    noted.push_back({name, flags, std::this_thread::get_id()});
}

namespace {
EventList& listOf(const void* ctx) { return *static_cast<EventList*>(const_cast<void*>(ctx)); }
}  // namespace

std::uint32_t CLAP_ABI EventList::countOf(const clap_input_events* list) {
    return static_cast<std::uint32_t>(listOf(list->ctx).events.size());
}

// Past the end gives null. The pointer leads into the event's own buffer, which stays put when the
// outer list grows, because the inner vectors are moved and not copied.
const clap_event_header* CLAP_ABI EventList::eventAt(const clap_input_events* list,
                                                     std::uint32_t index) {
    const EventList& events = listOf(list->ctx);
    if (index >= events.events.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(events.events[index].data());
}

// Output events are counted and dropped; the plug-in is told that they were accepted.
bool CLAP_ABI EventList::push(const clap_output_events* list, const clap_event_header*) {
    ++listOf(list->ctx).pushed;
    return true;
}

// Both records carry this as ctx, so the list must stay at its address while a plug-in uses them.
EventList::EventList() : inputs{this, countOf, eventAt}, outputs{this, push} {}

// In CLAP, -1 for note, port, channel and key means that the value applies to all of them. space
// and type come from the caller, so a test can send the same payload under a different kind of
// header.
void EventList::addValue(clap_id id, std::uint32_t time, double value, std::uint16_t space,
                         std::uint16_t type) {
    clap_event_param_value event{};
    event.header = {sizeof event, time, space, type, 0};
    event.param_id = id;
    event.cookie = nullptr;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw(&event, sizeof event);
}

// Stores the event in 64-bit words so that it is aligned for the doubles and pointers inside it.
// The size is rounded up: 20 bytes take (20 + 7) / 8 = 3 words, with the spare bytes zero. Events
// are kept in the order added, so add them by rising time, as CLAP expects.
void EventList::addRaw(const void* event, std::size_t size) {
    std::vector<std::uint64_t> copy((size + 7) / 8);
    std::memcpy(copy.data(), event, size);
    events.push_back(std::move(copy));
}

namespace {

template <class Stream>
Stream& streamOf(const void* ctx) {
    return *static_cast<Stream*>(const_cast<void*>(ctx));
}

// Takes part of a write, as a CLAP stream may, so the plug-in has to loop. With chunk 4 and
// failAfter 10, a 12-byte write is accepted as 4, 4 and 2 bytes, and the next call gives -1.
std::int64_t CLAP_ABI writeBytes(const clap_ostream* stream, const void* buffer,
                                 std::uint64_t size) {
    MemoryOutStream& out = streamOf<MemoryOutStream>(stream->ctx);
    if (out.bytes.size() >= out.limits.failAfter) return -1;
    // Cannot wrap round, since the check above has returned if the limit is already reached.
    const std::uint64_t room = out.limits.failAfter - out.bytes.size();
    const std::uint64_t n = std::min({size, out.limits.chunk, room});
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out.bytes.insert(out.bytes.end(), bytes, bytes + n);
    return static_cast<std::int64_t>(n);
}

// Mirrors writeBytes, with 0 for the end of the data: 10 bytes read with chunk 4 come as 4, 4, 2
// and then 0. If failAfter is also 10, the last call gives -1 instead, because the limit is tested
// first.
std::int64_t CLAP_ABI readBytes(const clap_istream* stream, void* buffer, std::uint64_t size) {
    MemoryInStream& in = streamOf<MemoryInStream>(stream->ctx);
    if (in.position >= in.limits.failAfter) return -1;
    const std::uint64_t left = in.bytes.size() - in.position;
    const std::uint64_t n =
        std::min({size, in.limits.chunk, left, in.limits.failAfter - in.position});
    // An empty vector's data may be null, which memcpy does not allow even for zero bytes.
    if (n > 0) std::memcpy(buffer, in.bytes.data() + in.position, n);
    in.position += n;
    return static_cast<std::int64_t>(n);
}

}  // namespace

MemoryOutStream::MemoryOutStream(StreamLimits limits) : limits(limits), stream{this, writeBytes} {}

MemoryInStream::MemoryInStream(std::vector<std::uint8_t> source, StreamLimits limits)
    : bytes(std::move(source)), limits(limits), stream{this, readBytes} {}

ClapInstance::ClapInstance(const ClapLibrary& library, TestHost& host) {
    const clap_plugin_factory& factory = library.factory();
    const clap_plugin_descriptor* descriptor = factory.get_plugin_descriptor(&factory, 0);
    if (descriptor == nullptr) throw std::runtime_error("no descriptor");
    instance = factory.create_plugin(&factory, host.record(), descriptor->id);
    if (instance == nullptr) throw std::runtime_error("create_plugin gave null");
    // The destructor does not run when a constructor throws, so the plug-in has to be destroyed by
    // hand here.
    if (!instance->init(instance)) {
        instance->destroy(instance);
        throw std::runtime_error("the plug-in's init failed");
    }
    // Fetched after init, as CLAP requires. extension throws when one is absent, so the methods
    // below use these pointers without a null check.
    paramsExtension = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    stateExtension = extension<clap_plugin_state>(CLAP_EXT_STATE);
    portsExtension = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
}

// CLAP fixes this order: stop processing, deactivate, destroy. The first two do nothing if their
// stage was not reached.
ClapInstance::~ClapInstance() {
    stopProcessing();
    deactivate();
    instance->destroy(instance);
}

template <class Ext>
const Ext* ClapInstance::extension(const char* id) const {
    const void* found = instance->get_extension(instance, id);
    if (found == nullptr) throw std::runtime_error(std::string("no extension ") + id);
    return static_cast<const Ext*>(found);
}

bool ClapInstance::activate(double rate, std::uint32_t maxFrames) {
    active = instance->activate(instance, rate, 1, maxFrames);
    return active;
}

// Does not stop processing by itself; call stopProcessing first. The flag keeps a second call from
// reaching the plug-in.
void ClapInstance::deactivate() {
    if (active) instance->deactivate(instance);
    active = false;
}

bool ClapInstance::startProcessing() {
    processing = instance->start_processing(instance);
    return processing;
}

void ClapInstance::stopProcessing() {
    if (processing) instance->stop_processing(instance);
    processing = false;
}

// Brings the plug-in to the processing stage from wherever it stands. If it is already active,
// rate is not used and the earlier activation's rate stays in force.
void ClapInstance::run(double rate) {
    if (processing) return;
    if (!active && !activate(rate)) throw std::runtime_error("activate failed");
    if (!startProcessing()) throw std::runtime_error("start_processing failed");
}

// Wraps the four buffers as one stereo input port and one stereo output port. The sample type
// picks data32 or data64, and the other pointer stays null.
template <class Sample>
clap_process_status ClapInstance::process(Sample* inL, Sample* inR, Sample* outL, Sample* outR,
                                          std::uint32_t frames, const EventList* events) {
    Sample* inputs[2] = {inL, inR};
    Sample* outputs[2] = {outL, outR};
    clap_audio_buffer in{};
    clap_audio_buffer out{};
    in.channel_count = out.channel_count = 2;
    if constexpr (std::is_same_v<Sample, double>) {
        in.data64 = inputs;
        out.data64 = outputs;
    } else {
        in.data32 = inputs;
        out.data32 = outputs;
    }
    // Stands in when events is null, because CLAP expects real lists. It is declared at this level
    // so that it lives until processData returns.
    EventList none;
    clap_process data{};
    data.steady_time = -1;
    data.frames_count = frames;
    data.audio_inputs = &in;
    data.audio_outputs = &out;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = events != nullptr ? events->input() : none.input();
    data.out_events = events != nullptr ? events->output() : none.output();
    return processData(data);
}

// The template's body is in this source file, so other test files can link only against the float
// and double forms named here.
template clap_process_status ClapInstance::process(float*, float*, float*, float*, std::uint32_t,
                                                   const EventList*);
template clap_process_status ClapInstance::process(double*, double*, double*, double*,
                                                   std::uint32_t, const EventList*);

clap_process_status ClapInstance::processData(clap_process& data) const {
    return instance->process(instance, &data);
}

double ClapInstance::value(clap_id id) const {
    double v = -1.0;
    if (!paramsExtension->get_value(instance, id, &v)) throw std::runtime_error("get_value failed");
    return v;
}

// A write failure forced through limits shows up as an exception if the plug-in reports it,
// whereas load returns the plug-in's answer for the test to judge.
std::vector<std::uint8_t> ClapInstance::save(StreamLimits limits) const {
    MemoryOutStream out(limits);
    if (!stateExtension->save(instance, out.record())) throw std::runtime_error("save failed");
    return out.bytes;
}

bool ClapInstance::load(const std::vector<std::uint8_t>& bytes, StreamLimits limits) const {
    MemoryInStream in(bytes, limits);
    return stateExtension->load(instance, in.record());
}

}  // namespace tandrel::claphost
