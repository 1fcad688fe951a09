#pragma once
// The CLAP binary interface, part two: what one process call carries, the
// audio buffers, the event header and the events a stereo effect reads, and
// the host's event lists.

#include "clap/sdk/ClapPlugin.h"

namespace clap {

// Exactly one of data32 and data64 is set, chosen by the host per call.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;  // bit c: channel c holds one value throughout
};

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

struct clap_event_header {
    std::uint32_t size;  // of the whole event, this header included
    std::uint32_t time;  // frame offset within the block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

enum clap_event_flag : std::uint32_t {
    CLAP_EVENT_IS_LIVE = 1,
    CLAP_EVENT_DONT_RECORD = 2,
};

// The types of the core event space.
enum clap_core_event_type : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// A parameter's new plain value; -1 in note_id, port_index, channel and key
// means every one.
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};

struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

using clap_beattime = std::int64_t;
using clap_sectime = std::int64_t;

struct clap_event_transport {
    clap_event_header header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

// Sorted by time; valid only during the call that hands them over.
struct clap_input_events {
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};

struct clap_output_events {
    void* ctx;
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

struct clap_process {
    std::int64_t steady_time;  // -1 when unknown
    std::uint32_t frames_count;
    const clap_event_transport* transport;  // null for a free-running host
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// Win32 lays out doubles and 64-bit integers 8-aligned inside structs, as
// the 64-bit targets do.
static_assert(sizeof(clap_audio_buffer) == (kPointers64 ? 32 : 24) &&
              alignof(clap_audio_buffer) == 8);
static_assert(offsetof(clap_audio_buffer, channel_count) == (kPointers64 ? 16 : 8));
static_assert(offsetof(clap_audio_buffer, constant_mask) == (kPointers64 ? 24 : 16));
static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8 &&
              offsetof(clap_event_header, type) == 10 && offsetof(clap_event_header, flags) == 12);
static_assert(sizeof(clap_event_param_value) == (kPointers64 ? 56 : 48) &&
              alignof(clap_event_param_value) == 8);
static_assert(offsetof(clap_event_param_value, cookie) == (kPointers64 ? 24 : 20));
static_assert(offsetof(clap_event_param_value, note_id) == (kPointers64 ? 32 : 24));
static_assert(offsetof(clap_event_param_value, key) == (kPointers64 ? 40 : 32));
static_assert(offsetof(clap_event_param_value, value) == (kPointers64 ? 48 : 40));
static_assert(sizeof(clap_event_param_mod) == sizeof(clap_event_param_value));
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(sizeof(clap_event_transport) == 104);
static_assert(offsetof(clap_event_transport, song_pos_beats) == 24 &&
              offsetof(clap_event_transport, bar_number) == 96 &&
              offsetof(clap_event_transport, tsig_denom) == 102);
static_assert(sizeof(clap_input_events) == (kPointers64 ? 24 : 12));
static_assert(sizeof(clap_output_events) == (kPointers64 ? 16 : 8));
static_assert(sizeof(clap_process) == (kPointers64 ? 64 : 40) && alignof(clap_process) == 8);
static_assert(offsetof(clap_process, frames_count) == 8);
static_assert(offsetof(clap_process, transport) == (kPointers64 ? 16 : 12));
static_assert(offsetof(clap_process, audio_inputs_count) == (kPointers64 ? 40 : 24));
static_assert(offsetof(clap_process, in_events) == (kPointers64 ? 48 : 32));
static_assert(offsetof(clap_process, out_events) == (kPointers64 ? 56 : 36));

}  // namespace clap
