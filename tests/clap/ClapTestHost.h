#pragma once
// A small CLAP host of our own: it loads a plug-in library (dlopen, or
// LoadLibrary in a Windows build), reads the exported clap_entry record and
// speaks to the plug-in only through the records of the binary interface, as
// a real host does. It keeps its event lists and streams in memory, with
// streams that can be told to move few bytes per call or to fail.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/sdk/ClapExtensions.h"

namespace tandrel::claphost {

using namespace clap;

// A loaded library, its entry initialised with its path; deinitialised and
// unloaded on destruction.
class ClapLibrary {
public:
    // Throws std::runtime_error when the library cannot be loaded or its entry refuses.
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap_plugin_entry& entry() const { return *entryRecord; }
    const clap_plugin_factory& factory() const;

private:
    void* handle;
    const clap_plugin_entry* entryRecord;
};

// One call the plug-in made on the host, and on which thread.
struct HostCall {
    std::string name;
    std::uint32_t flags;
    std::thread::id thread;
};

// The host record handed to the plug-in: it offers the params extension and
// notes every call the plug-in makes.
class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host* record() const { return &host; }
    std::vector<HostCall> calls() const;
    void clearCalls();
    void note(const char* name, std::uint32_t flags);

private:
    clap_host host;
    mutable std::mutex callsLock;
    std::vector<HostCall> noted;
};

// Parameter events, and any other events, for one process or flush call.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void addValue(clap_id id, std::uint32_t time, double value,
                  std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID,
                  std::uint16_t type = CLAP_EVENT_PARAM_VALUE);
    // Any event, given by its bytes.
    void addRaw(const void* event, std::size_t size);
    const clap_input_events* input() const { return &inputs; }
    const clap_output_events* output() const { return &outputs; }
    std::size_t size() const { return events.size(); }
    std::size_t pushedCount() const { return pushed; }

private:
    static std::uint32_t CLAP_ABI countOf(const clap_input_events* list);
    static const clap_event_header* CLAP_ABI eventAt(const clap_input_events* list,
                                                     std::uint32_t index);
    static bool CLAP_ABI push(const clap_output_events* list, const clap_event_header* event);

    std::vector<std::vector<std::uint64_t>> events;  // 8-aligned copies
    clap_input_events inputs;
    clap_output_events outputs;
    std::size_t pushed = 0;
};

// A stream over a byte vector: at most `chunk` bytes per call, and -1 once
// `failAfter` bytes have moved.
struct StreamLimits {
    std::uint64_t chunk = UINT64_MAX;
    std::uint64_t failAfter = UINT64_MAX;
};

class MemoryOutStream {
public:
    explicit MemoryOutStream(StreamLimits limits = {});
    const clap_ostream* record() const { return &stream; }
    std::vector<std::uint8_t> bytes;
    StreamLimits limits;

private:
    clap_ostream stream;
};

class MemoryInStream {
public:
    explicit MemoryInStream(std::vector<std::uint8_t> source, StreamLimits limits = {});
    const clap_istream* record() const { return &stream; }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    StreamLimits limits;

private:
    clap_istream stream;
};

// One plug-in instance, created through the factory and initialised;
// stopped, deactivated and destroyed on destruction as its state needs.
class ClapInstance {
public:
    // Throws std::runtime_error when the factory gives null or init fails.
    ClapInstance(const ClapLibrary& library, TestHost& host);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin& plugin() const { return *instance; }
    const clap_plugin_params& params() const { return *paramsExtension; }
    const clap_plugin_state& state() const { return *stateExtension; }
    const clap_plugin_audio_ports& audioPorts() const { return *portsExtension; }

    bool activate(double rate, std::uint32_t maxFrames = 8192);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    // Activates at `rate` and starts processing, unless already processing.
    void run(double rate);

    // One call on two stereo ports of `Sample` (float or double); outputs
    // may be the inputs.
    template <class Sample>
    clap_process_status process(Sample* inL, Sample* inR, Sample* outL, Sample* outR,
                                std::uint32_t frames, const EventList* events = nullptr);
    clap_process_status processData(clap_process& data) const;

    double value(clap_id id) const;
    std::vector<std::uint8_t> save(StreamLimits limits = {}) const;
    bool load(const std::vector<std::uint8_t>& bytes, StreamLimits limits = {}) const;

private:
    template <class Ext>
    const Ext* extension(const char* id) const;

    const clap_plugin* instance;
    const clap_plugin_params* paramsExtension;
    const clap_plugin_state* stateExtension;
    const clap_plugin_audio_ports* portsExtension;
    bool active = false;
    bool processing = false;
};

}  // namespace tandrel::claphost
