#pragma once
// The CLAP binary interface, part one: versions, the entry record the
// library exports, the plug-in factory and descriptor, the host record and
// the plug-in record.
//
// Plain C: every interface is a struct of function pointers whose first
// argument is the object itself, naturally aligned, with no packing. Every
// function uses the C calling convention, written out on Windows so that a
// compiler default of __stdcall or __fastcall cannot change it.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

namespace clap {

using clap_id = std::uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;

inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

struct clap_version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The interface version this layer is written against.
inline constexpr clap_version CLAP_VERSION = {1, 2, 10};

// Every 1.x release loads in every 1.y host; 0.x was never stable.
constexpr bool clap_version_is_compatible(const clap_version& v) { return v.major >= 1; }

struct clap_plugin_descriptor {
    ::clap::clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ends with a null pointer
};

struct clap_host {
    ::clap::clap_version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const clap_host* host);
    void(CLAP_ABI* request_process)(const clap_host* host);
    void(CLAP_ABI* request_callback)(const clap_host* host);
};

struct clap_process;

enum clap_process_status_value : std::int32_t {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
using clap_process_status = std::int32_t;

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate,
                             std::uint32_t min_frames_count, std::uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* reset)(const clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct clap_plugin_factory {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(
        const clap_plugin_factory* factory, std::uint32_t index);
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory,
                                                const clap_host* host, const char* plugin_id);
};

// The record the library exports as the data symbol clap_entry.
struct clap_plugin_entry {
    ::clap::clap_version clap_version;
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)();
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

// The layouts measured on Linux x86_64 and aarch64, Win64 and Win32; macOS
// follows the same LP64 rules.
inline constexpr bool kPointers64 = sizeof(void*) == 8;
static_assert(sizeof(bool) == 1);
static_assert(sizeof(clap_version) == 12 && alignof(clap_version) == 4);
static_assert(offsetof(clap_version, revision) == 8);
static_assert(sizeof(clap_plugin_entry) == (kPointers64 ? 40 : 24));
static_assert(offsetof(clap_plugin_entry, init) == (kPointers64 ? 16 : 12));
static_assert(offsetof(clap_plugin_entry, get_factory) == (kPointers64 ? 32 : 20));
static_assert(sizeof(clap_plugin_descriptor) == (kPointers64 ? 88 : 48));
static_assert(offsetof(clap_plugin_descriptor, id) == (kPointers64 ? 16 : 12));
static_assert(offsetof(clap_plugin_descriptor, features) == (kPointers64 ? 80 : 44));
static_assert(sizeof(clap_plugin) == (kPointers64 ? 96 : 48));
static_assert(offsetof(clap_plugin, init) == (kPointers64 ? 16 : 8));
static_assert(offsetof(clap_plugin, on_main_thread) == (kPointers64 ? 88 : 44));
static_assert(sizeof(clap_host) == (kPointers64 ? 88 : 48));
static_assert(offsetof(clap_host, host_data) == (kPointers64 ? 16 : 12));
static_assert(offsetof(clap_host, get_extension) == (kPointers64 ? 56 : 32));
static_assert(offsetof(clap_host, request_callback) == (kPointers64 ? 80 : 44));
static_assert(sizeof(clap_plugin_factory) == (kPointers64 ? 24 : 12));

}  // namespace clap
