/*
 * Two-way tables of C function pointers, with the records and streams passed through them, and
 * assertions that pin their binary layout. A host passes an ID to the plug-in's get_extension,
 * receives a pointer to a constant table and calls its entries with the plug-in record as first
 * argument. In the other direction the plug-in looks up clap_host_params during init and calls
 * rescan once a state load has succeeded. The caller owns the info records and the callee fills
 * them in. Member order and widths are the contract with separately built hosts, so neither may
 * change.
 */
#pragma once
// The CLAP binary interface, part three: the extensions a stereo effect
// offers (audio ports, parameters, state, latency, tail), the streams state
// travels through, and the host extensions it calls (parameters, state).
// Extensions are found by their ID text, compared by content.

#include "clap/sdk/ClapProcess.h"

namespace clap {

inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";
inline constexpr const char* CLAP_EXT_STATE = "clap.state";
inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";

inline constexpr const char* CLAP_PORT_MONO = "mono";
inline constexpr const char* CLAP_PORT_STEREO = "stereo";

enum clap_audio_port_flag : std::uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 2,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 4,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 8,
};

struct clap_audio_port_info {
    clap_id id;
    // Tandrel zeroes the record and copies at most 255 bytes, so the last byte stays the
    // terminator.
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    // Only the pointer crosses, so the text must outlive the call; a string constant does.
    const char* port_type;
    // Names a port of the opposite direction that may share this one's buffers. Input and output
    // IDs are separate sets, so both of Tandrel's ports can be 0 and name each other.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input,
                        clap_audio_port_info* info);
};

enum clap_param_info_flag : std::uint32_t {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    // Bits 11 to 14 have no name here, so the value jumps from 1024 to 32768; closing the gap
    // would change what the host reads.
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info {
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];  // '/'-separated; empty at the top level
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t param_index,
                             clap_param_info* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminator: 8 leaves room for at most 7 characters.
    bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value,
                                  char* out_buffer, std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id,
                                  const char* param_value_text, double* out_value);
    // Applies parameter events without audio; Tandrel ignores their times, so the last value for a
    // parameter wins.
    void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in,
                          const clap_output_events* out);
};

enum clap_param_rescan_flag : std::uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1,
    CLAP_PARAM_RESCAN_TEXT = 2,
    CLAP_PARAM_RESCAN_INFO = 4,
    CLAP_PARAM_RESCAN_ALL = 8,
};

struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
    void(CLAP_ABI* request_flush)(const clap_host* host);
};

// read gives the bytes read, possibly fewer than asked, 0 at the end and -1
// on an error; write the bytes written, possibly fewer, or -1.
struct clap_istream {
    void* ctx;
    // Callers must loop: 40 bytes may arrive as 16, 16 and 8. Tandrel's load then asks for one
    // byte more and accepts the state only if that read gives 0.
    std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream {
    void* ctx;
    // A result of 0 is not an error by itself: Tandrel's save retries, and gives up at the 17th
    // zero counted over the whole save.
    std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer,
                                  std::uint64_t size);
};

struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host* host);
};

struct clap_plugin_latency {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

// A tail of INT32_MAX frames or more is infinite.
struct clap_plugin_tail {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

// With 64-bit pointers, port_type would fall at 268 and is padded to 272; the last ID ends at 284,
// rounded up to 288.
static_assert(sizeof(clap_audio_port_info) == (kPointers64 ? 288 : 276));
static_assert(offsetof(clap_audio_port_info, name) == 4 &&
              offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info, port_type) == (kPointers64 ? 272 : 268));
static_assert(offsetof(clap_audio_port_info, in_place_pair) == (kPointers64 ? 280 : 272));
static_assert(sizeof(clap_param_info) == 1320 && alignof(clap_param_info) == 8);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == (kPointers64 ? 16 : 12));
static_assert(offsetof(clap_param_info, module) == (kPointers64 ? 272 : 268));
// The same offset on both widths: 16 + 256 + 1024 = 1296, while 12 + 256 + 1024 = 1292 is padded
// to 1296 for the 8-aligned double.
static_assert(offsetof(clap_param_info, min_value) == 1296 &&
              offsetof(clap_param_info, max_value) == 1304 &&
              offsetof(clap_param_info, default_value) == 1312);
// A table's size shows an added or dropped entry but not two swapped ones, since each entry is one
// pointer.
static_assert(sizeof(clap_plugin_audio_ports) == (kPointers64 ? 16 : 8));
static_assert(sizeof(clap_plugin_params) == (kPointers64 ? 48 : 24));
static_assert(sizeof(clap_host_params) == (kPointers64 ? 24 : 12));
static_assert(sizeof(clap_istream) == (kPointers64 ? 16 : 8));
static_assert(sizeof(clap_ostream) == (kPointers64 ? 16 : 8));
static_assert(sizeof(clap_plugin_state) == (kPointers64 ? 16 : 8));
static_assert(sizeof(clap_plugin_latency) == (kPointers64 ? 8 : 4));
static_assert(sizeof(clap_plugin_tail) == (kPointers64 ? 8 : 4));

}  // namespace clap
