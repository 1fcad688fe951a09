// The checks a CLAP validator makes of a plug-in, one row each, through our
// own host: the entry and factory, the descriptor and its features, the
// state machine and the thread rules, the audio ports, the parameters,
// state round trips and refusals, foreign events, and blocks of every shape.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KernelHarness.h"
#include "TestClap.h"
#include "params/ParameterTable.h"
#include "params/PluginIdentity.h"
#include "params/StateChunk.h"

namespace tandrel::claphost {
namespace {

using test::bitsOf;

// The library behind this is a function-local static in testLibrary(), so the first check to need
// it loads it and later checks in the same program share that one initialised entry.
const clap_plugin_factory& factory() { return testLibrary().factory(); }
// The result for index 0 is dereferenced without a test, so a factory that gave null here would
// crash the program instead of failing a check.
const clap_plugin_descriptor& descriptor() {
    return *factory().get_plugin_descriptor(&factory(), 0);
}

// The plug-in hands back an untyped pointer, so the caller must pair Ext with the id that belongs
// to it. Null comes back for an extension the plug-in lacks, and callers test for it before use.
template <class Ext>
const Ext* extensionOf(const ClapInstance& plugin, const char* id) {
    return static_cast<const Ext*>(plugin.plugin().get_extension(&plugin.plugin(), id));
}

// Sets the ten values through flush, one event per parameter at time 0, so no audio has to run and
// the instance need not be active. Widening a float to the event's double loses nothing.
void setValues(const ClapInstance& plugin, const ParameterValues& values) {
    EventList events;
    for (clap_id id = 0; id < kParameterCount; ++id) events.addValue(id, 0, values[id]);
    plugin.params().flush(&plugin.plugin(), events.input(), events.output());
}

// Reads through get_value and narrows to float. The result can be compared with == against a
// ParameterValues because a float that was widened to double narrows back to the same float.
ParameterValues valuesOf(const ClapInstance& plugin) {
    ParameterValues values;
    for (clap_id id = 0; id < kParameterCount; ++id)
        values[id] = static_cast<float>(plugin.value(id));
    return values;
}

// A 32-bit xorshift generator, so the same seed gives the same bytes on each run. The seed must
// not be 0, since shifts and xors of 0 stay 0. From seed 1 the first step gives 270369, whose top
// byte is 0.
std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed) {
    std::uint32_t x = seed;
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// One process call on n frames of the busy signal from frame `from`: the
// output, left then right, each with one zero past the block.
template <class Sample>
std::vector<Sample> render(ClapInstance& plugin, std::size_t from, std::uint32_t n,
                           const EventList* events = nullptr) {
    // The buffers have n + 1 elements, so even a block of no frames passes pointers to real
    // memory. The extra zero stays in the result and takes part in comparisons between two
    // renders.
    test::StereoBuffer<Sample> in = test::busyInputWithCanary(from, n, Sample(0));
    std::vector<Sample> outL(n + 1), outR(n + 1);
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so cannot
    // stand in a function that returns a vector.
    EXPECT_EQ(plugin.process(in.left.data(), in.right.data(), outL.data(), outR.data(), n, events),
              CLAP_PROCESS_CONTINUE);
    // The result has 2 * (n + 1) samples. For n = 64 that is 130: left at 0 to 63, its zero at 64,
    // right from 65 to 128, its zero at 129.
    outL.insert(outL.end(), outR.begin(), outR.end());
    return outL;
}

void checkNonexistentFactories() {
    const clap_plugin_entry& entry = testLibrary().entry();
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    // Besides ids of other factories, the list holds near misses of the real one: a character
    // more, a character less, the empty string and another case. A comparison by prefix or without
    // regard to case would let one of them through.
    for (const char* id :
         {"clap.preset-discovery-factory/2", "clap.preset-discovery-factory/draft-2",
          "clap.plugin-invalidation-factory/1", "clap.plugin-state-converter-factory/1",
          "clap.plugin-factory.", "clap.plugin-factor", "", "CLAP.PLUGIN-FACTORY"})
        EXPECT_EQ(entry.get_factory(id), nullptr) << id;
    // A null id must be tested before any string comparison, since strcmp on null is undefined.
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
}

void checkCreateOnlyTheExactId() {
    TestHost host;
    const std::string id = descriptor().id;
    for (const std::string& wrong :
         {id + "x", id + " ", id.substr(0, id.size() - 1), std::string()})
        EXPECT_EQ(factory().create_plugin(&factory(), host.record(), wrong.c_str()), nullptr)
            << wrong;
    EXPECT_EQ(factory().create_plugin(&factory(), host.record(), nullptr), nullptr);
    EXPECT_EQ(factory().create_plugin(&factory(), nullptr, id.c_str()), nullptr);
    // The copy differs from the accepted host record in its version alone, so the null result
    // comes from the version test. CLAP treats versions below 1.0.0 as incompatible.
    clap_host oldHost = *host.record();
    oldHost.clap_version = {0, 9, 0};
    EXPECT_EQ(factory().create_plugin(&factory(), &oldHost, id.c_str()), nullptr);
    // The refusals must happen before the plug-in asks the host for anything.
    EXPECT_TRUE(host.calls().empty());
}

// The library's own init is already in force, so these two further calls must succeed whatever
// path they bring. The two deinit calls match them and leave the first init standing. The counts
// must stay balanced, because later checks in this program use the same entry. Creating an
// instance afterwards shows that the entry still works.
void checkRepeatedEntryInit() {
    const clap_plugin_entry& entry = testLibrary().entry();
    EXPECT_TRUE(entry.init("/somewhere/else"));
    EXPECT_TRUE(entry.init(""));
    entry.deinit();
    entry.deinit();
    TestInstance plugin;
    EXPECT_EQ(plugin->value(0), 0.5);
}

void checkDescriptor() {
    const clap_plugin_descriptor& d = descriptor();
    EXPECT_EQ(factory().get_plugin_count(&factory()), 1u);
    // With a count of 1, index 1 is the first one out of range.
    EXPECT_EQ(factory().get_plugin_descriptor(&factory(), 1), nullptr);
    EXPECT_TRUE(clap_version_is_compatible(d.clap_version));
    EXPECT_STREQ(d.id, "com.quillworks.tandrel");
    EXPECT_STREQ(d.name, kEffectName);
    EXPECT_STREQ(d.vendor, kVendorName);
    EXPECT_STREQ(d.version, kVersionText);
    // These texts may be empty, but a host reads them as C strings, so they may not be null.
    for (const char* text : {d.url, d.manual_url, d.support_url, d.description})
        EXPECT_NE(text, nullptr);
    // The plug-in's own record describes it with the factory's words.
    TestInstance plugin;
    const clap_plugin_descriptor& own = *plugin->plugin().desc;
    EXPECT_STREQ(own.id, d.id);
    EXPECT_STREQ(own.name, d.name);
    EXPECT_STREQ(own.version, d.version);
    // This compares the addresses of the two feature arrays, not their texts, so both descriptors
    // must point at the same array. The checks above it compare string contents.
    EXPECT_EQ(own.features, d.features);
}

void checkFeatures() {
    std::vector<std::string> features;
    // The array carries no length; the null pointer at its end is what stops the loop.
    for (const char* const* f = descriptor().features; *f != nullptr; ++f) features.push_back(*f);
    const std::set<std::string> distinct(features.begin(), features.end());
    EXPECT_EQ(distinct.size(), features.size()) << "a feature is listed twice";
    const std::set<std::string> mainCategories = {"instrument", "audio-effect", "note-effect",
                                                  "note-detector", "analyzer"};
    int mains = 0;
    for (const std::string& f : features) {
        EXPECT_FALSE(f.empty());
        // The comparison adds 1 for a main category and 0 for another feature such as "stereo", so
        // the sum must come to exactly 1.
        mains += mainCategories.count(f) != 0;
    }
    EXPECT_EQ(mains, 1);
    EXPECT_EQ(features.front(), "audio-effect");
    EXPECT_EQ(distinct.count("stereo"), 1u);
}

// The whole life of an instance, with start and stop around blocks, a reset,
// a deactivation and a new rate; and what the plug-in calls on the host,
// when and from which thread.
void checkStateMachineAndThreadRules() {
    // This part calls the raw record instead of using ClapInstance, whose constructor creates and
    // initialises in one go. Only so can the host's calls be looked at between create_plugin and
    // init.
    TestHost host;
    std::srand(9);
    const clap_plugin* raw = factory().create_plugin(&factory(), host.record(), descriptor().id);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(host.calls().empty()) << "the host was called from create_plugin";
    ASSERT_TRUE(raw->init(raw));
    for (const HostCall& call : host.calls()) EXPECT_EQ(call.name, "get_extension");
    host.clearCalls();
    EXPECT_TRUE(raw->activate(raw, 48000.0, 1, 4096));
    EXPECT_TRUE(raw->start_processing(raw));
    // CLAP requires this order: processing stops before deactivate, and deactivate comes before
    // destroy.
    raw->stop_processing(raw);
    raw->deactivate(raw);
    raw->destroy(raw);

    // The audio thread's calls never call the host.
    TestInstance plugin(9);
    // Creating the instance may already have made the plug-in ask for extensions. Emptying the
    // list leaves only what activation and the audio calls below add, which must be nothing.
    plugin.host.clearCalls();
    plugin->run(48000.0);
    EventList events;
    events.addValue(3, 5, 0.25);
    render<float>(*plugin.plugin, 0, 64, &events);
    plugin->plugin().reset(&plugin->plugin());
    plugin->params().flush(&plugin->plugin(), events.input(), events.output());
    plugin->stopProcessing();
    EXPECT_TRUE(plugin.host.calls().empty());
    EXPECT_EQ(events.pushedCount(), 0u) << "the plug-in sent events";

    // A load asks for a rescan of the values, on the thread of the load.
    std::vector<std::uint8_t> chunk = plugin->save();
    // Flips one bit so that the loaded state differs from the current one. On a little-endian
    // machine this is the low byte of parameter 0: from 0.5 it moves the float by 64 steps of
    // 2^-24, to about 0.5000038, still within 0..1.
    chunk[0] ^= 0x40;
    ASSERT_TRUE(plugin->load(chunk));
    const std::vector<HostCall> calls = plugin.host.calls();
    // The list was found empty after the audio calls, so this one entry stems from the save and
    // load since then. The assertion is fatal because the lines below index the first entry.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "params.rescan");
    EXPECT_EQ(calls[0].flags, static_cast<std::uint32_t>(CLAP_PARAM_RESCAN_VALUES));
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

    // A host that offers no extensions at all still gets its loads.
    clap_host bare = *plugin.host.record();
    // The plug-in must test the function pointer itself before it calls it. The record stays in
    // scope until plain is destroyed, since a plug-in may keep its host pointer for its whole
    // life.
    bare.get_extension = nullptr;
    const clap_plugin* plain = factory().create_plugin(&factory(), &bare, descriptor().id);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->init(plain));
    const auto* state =
        static_cast<const clap_plugin_state*>(plain->get_extension(plain, CLAP_EXT_STATE));
    MemoryInStream in(chunk);
    EXPECT_TRUE(state->load(plain, in.record()));
    plain->destroy(plain);

    // Start and stop leave the sound alone, and so do deactivation and
    // reactivation at the same rate; reset returns to the sound of a new
    // instance created after the same srand.
    TestInstance a(21), b(21), c(21);
    // The constructor calls srand(21) before each creation, so the three start from the same
    // random state. Instance c renders nothing until the end, which keeps it as the picture of a
    // new instance.
    a->run(44100.0);
    b->run(44100.0);
    for (std::size_t block = 0; block < 4; ++block) {
        // The signal goes on from block to block: block 2 starts at frame 666. State carried over
        // from earlier blocks therefore shapes the output, and losing it in b's reactivation would
        // show as a difference.
        const auto fromA = render<float>(*a.plugin, 333 * block, 333);
        b->stopProcessing();
        b->deactivate();
        b->run(44100.0);
        EXPECT_EQ(render<float>(*b.plugin, 333 * block, 333), fromA) << "block " << block;
        a->stopProcessing();
        a->run(44100.0);
    }
    // Instance a has rendered 1332 frames by now, so reset has to clear their traces and bring
    // back the random state it was created with. The comparison is in double although a ran in
    // float, so the sample size used before must not matter either.
    a->plugin().reset(&a->plugin());
    c->run(44100.0);
    EXPECT_EQ(render<double>(*a.plugin, 0, 1000), render<double>(*c.plugin, 0, 1000));
}

void checkAudioPorts() {
    TestInstance plugin;
    const clap_plugin_audio_ports& ports = plugin->audioPorts();
    for (bool isInput : {true, false}) {
        EXPECT_EQ(ports.count(&plugin->plugin(), isInput), 1u);
        clap_audio_port_info info{};
        ASSERT_TRUE(ports.get(&plugin->plugin(), 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        // in_place_pair names the port of the other direction that may share the buffer. Both
        // ports have id 0, so each names the other.
        EXPECT_EQ(info.in_place_pair, 0u);
        // The comparison is exact, so a flag added to the plug-in's ports fails here until it is
        // added to this list too.
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE);
        EXPECT_FALSE(ports.get(&plugin->plugin(), 1, isInput, &info));
    }
}

void checkLatencyAndTail() {
    TestInstance plugin;
    const auto* latency = extensionOf<clap_plugin_latency>(*plugin.plugin, CLAP_EXT_LATENCY);
    const auto* tail = extensionOf<clap_plugin_tail>(*plugin.plugin, CLAP_EXT_TAIL);
    ASSERT_NE(latency, nullptr);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(latency->get(&plugin->plugin()), 0u);  // some hosts ask before activation
    plugin->run(44100.0);
    EXPECT_EQ(latency->get(&plugin->plugin()), 0u);
    // CLAP reads a tail of INT32_MAX or more as endless, so a host does not stop processing once
    // the input falls silent.
    EXPECT_GE(tail->get(&plugin->plugin()), 0x7FFFFFFFu);
    for (const char* absent :
         {"clap.note-ports", "clap.gui", "clap.render", "clap.audio-ports.", "", "clap.param"})
        EXPECT_EQ(plugin->plugin().get_extension(&plugin->plugin(), absent), nullptr) << absent;
}

void checkParameterInfoAndDefaults() {
    TestInstance plugin;
    const clap_plugin_params& params = plugin->params();
    ASSERT_EQ(params.count(&plugin->plugin()), kParameterCount);
    for (std::uint32_t i = 0; i < kParameterCount; ++i) {
        clap_param_info info;
        // Filling the record with a pattern exposes a field that get_info forgets to write. From a
        // zeroed record, a missing min_value of 0.0 or an empty module would pass unnoticed.
        std::memset(&info, 0xA5, sizeof info);
        ASSERT_TRUE(params.get_info(&plugin->plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_STREQ(info.name, kParameters[i].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        // The table holds floats and the record doubles, so the float is widened first. A default
        // of 0.1f must come back as about 0.1000000015 and not as the double 0.1.
        EXPECT_EQ(info.default_value, static_cast<double>(kParameters[i].defaultValue));
        EXPECT_EQ(plugin->value(i), info.default_value);
    }
    clap_param_info info{};
    EXPECT_FALSE(params.get_info(&plugin->plugin(), kParameterCount, &info));
    double value = 0.0;
    EXPECT_FALSE(params.get_value(&plugin->plugin(), kParameterCount, &value));
    // CLAP_INVALID_ID is the largest 32-bit value. A range test made on a signed number would see
    // it as -1 and let it pass.
    EXPECT_FALSE(params.get_value(&plugin->plugin(), CLAP_INVALID_ID, &value));
}

// Text from a value, the value from that text, and its text again: the same
// text, and reading it again the same value.
void checkTextRoundTrips() {
    TestInstance plugin;
    const clap_plugin_params& params = plugin->params();
    const clap_plugin* p = &plugin->plugin();
    test::TestNoise noise(77);
    std::vector<double> values = {0.0, 1.0, 0.5, 0.1, 0.123456789, 1e-7, 0.9999999, 0.999999};
    for (int i = 0; i < 200; ++i) values.push_back(0.5 + noise.next(0.5));
    for (clap_id id = 0; id < kParameterCount; ++id)
        for (double v : values) {
            // The text may drop digits of v, so v itself need not come back. What must hold is
            // that the text is a fixed point: with six decimals, 0.123456789 becomes 0.123457,
            // which reads as 0.123457 and prints the same again.
            char text[64], again[64];
            double read = -1.0, readAgain = -1.0;
            ASSERT_TRUE(params.value_to_text(p, id, v, text, sizeof text));
            ASSERT_TRUE(params.text_to_value(p, id, text, &read)) << text;
            ASSERT_TRUE(params.value_to_text(p, id, read, again, sizeof again));
            EXPECT_STREQ(again, text) << "value " << v;
            ASSERT_TRUE(params.text_to_value(p, id, again, &readAgain));
            // Comparing bits tells 0.0 from -0.0, which == would take as equal.
            EXPECT_EQ(bitsOf(readAgain), bitsOf(read)) << text;
        }
    // The VST 2.4 display text, cut to the capacity.
    char text[16];
    ASSERT_TRUE(params.value_to_text(p, 0, 0.25, text, sizeof text));
    EXPECT_STREQ(text, "0.250000");
    char small[4];
    // Four bytes hold three characters and the terminator, so "0.250000" is cut to "0.2". The
    // buffer is filled with x so that a missing terminator cannot be hidden by a zero that was
    // already there.
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(params.value_to_text(p, 0, 0.25, small, sizeof small));
    EXPECT_STREQ(small, "0.2");
    // A capacity of 0 has no room even for the terminator, so the call must fail and write
    // nothing.
    EXPECT_FALSE(params.value_to_text(p, 0, 0.25, small, 0));
    EXPECT_FALSE(params.value_to_text(p, kParameterCount, 0.25, text, sizeof text));
    double v = 0.0;
    // strtod would accept several of these: it reads "nan" as a number, 1.5 and -0.1 as they
    // stand, and "0.5 dB" up to the space. The range, the rest of the text and NaN each need a
    // test of their own.
    for (const char* bad : {"", "x", "1.5", "-0.1", "0.5 dB", "nan"})
        EXPECT_FALSE(params.text_to_value(p, 0, bad, &v)) << bad;
    EXPECT_FALSE(params.text_to_value(p, kParameterCount, "0.5", &v));
    EXPECT_FALSE(params.text_to_value(p, 0, nullptr, &v));
}

// flush sets the values process would, with or without cookies (ours are
// null), clamped into 0..1, with no audio; the same events through process
// give the same values.
void checkFlushAndProcessEvents() {
    TestInstance flushed, processed;
    EventList events;
    // Ids 3 and 4 lie outside the range and must end as 0 and 1. The others must come back as the
    // nearest float, so 0.1 is expected as about 0.1000000015.
    const double given[kParameterCount] = {0.1, 0.9, 0.33, -2.0, 7.0, 0.0, 1.0, 0.45, 0.61, 0.77};
    for (clap_id id = 0; id < kParameterCount; ++id) events.addValue(id, 0, given[id]);
    // This instance is never activated, so flush works with no audio thread in play, while the
    // other takes the same list inside process.
    flushed->params().flush(&flushed->plugin(), events.input(), events.output());
    processed->run(44100.0);
    render<float>(*processed.plugin, 0, 16, &events);
    for (clap_id id = 0; id < kParameterCount; ++id) {
        const double expected =
            static_cast<float>(given[id] < 0.0 ? 0.0 : (given[id] > 1.0 ? 1.0 : given[id]));
        EXPECT_EQ(flushed->value(id), expected) << id;
        EXPECT_EQ(processed->value(id), expected) << id;
    }
    // A flush without lists has nothing to do, and must not read through the null pointers.
    flushed->params().flush(&flushed->plugin(), nullptr, nullptr);
}

// Events that are not value changes of the core space for one of the ten,
// and values that are not numbers, change nothing and do not cut the block.
void checkForeignEvents() {
    // The events rise in time from 0 to 90, as CLAP requires of a list. The parameter events break
    // one condition at a time: the space, then the type, the id and the value.
    EventList foreign;
    foreign.addValue(2, 0, 0.9, 0xB33F);
    foreign.addValue(2, 10, 0.1, 1);
    foreign.addValue(3, 20, 0.9, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD);
    foreign.addValue(3, 30, 0.9, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    foreign.addValue(kParameterCount, 40, 0.9);
    foreign.addValue(CLAP_INVALID_ID, 50, 0.9);
    foreign.addValue(4, 60, std::nan(""));
    // The header announces a value change, but its size covers the header alone. The plug-in must
    // check the size before it reads an id or value, or it would read past the end of the event.
    clap_event_header truncated = {sizeof truncated, 70, 0, CLAP_EVENT_PARAM_VALUE, 0};
    foreign.addRaw(&truncated, sizeof truncated);
    clap_event_transport transport{};
    transport.header = {sizeof transport, 80, 0, CLAP_EVENT_TRANSPORT, 0};
    transport.tempo = 120.0;
    foreign.addRaw(&transport, sizeof transport);
    struct {
        clap_event_header header;
        std::int32_t note_id;
        std::int16_t port_index, channel, key;
        double velocity;
    } note{};
    note.header = {sizeof note, 90, 0, CLAP_EVENT_NOTE_ON, 0};
    foreign.addRaw(&note, sizeof note);

    TestInstance a(3), b(3);
    a->run(44100.0);
    b->run(44100.0);
    // The first round sends the list through flush and then process, the second through process
    // only. Instance b renders the same frames without events, since both carry state from call to
    // call and would drift apart if one rendered more.
    for (const bool flushFirst : {true, false}) {
        if (flushFirst) a->params().flush(&a->plugin(), foreign.input(), foreign.output());
        EXPECT_EQ(render<float>(*a.plugin, 0, 256, &foreign), render<float>(*b.plugin, 0, 256));
        EXPECT_EQ(render<double>(*a.plugin, 256, 256, &foreign),
                  render<double>(*b.plugin, 256, 256));
    }
    EXPECT_EQ(valuesOf(*a.plugin), defaultParameterValues());
}

void checkStateRoundTrip() {
    TestInstance first;
    test::TestNoise noise(4);
    ParameterValues values;
    for (float& v : values) v = static_cast<float>(0.5 + noise.next(0.5));
    setValues(*first.plugin, values);
    const std::vector<std::uint8_t> whole = first->save();
    EXPECT_EQ(whole.size(), kStateChunkSize);
    // At most 23 bytes go per call, so the 40 bytes take two writes, 23 and 17. A save that
    // ignored how many bytes a write took would lose the rest.
    const std::vector<std::uint8_t> buffered = first->save({23});
    EXPECT_EQ(buffered, whole);
    const StateChunk chunk = encodeStateChunk(values);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), chunk.begin()));

    // A new instance, loaded 17 bytes at a time, has the values and saves the
    // same bytes.
    TestInstance second;
    second.host.clearCalls();
    ASSERT_TRUE(second->load(buffered, {17}));
    EXPECT_EQ(valuesOf(*second.plugin), values);
    EXPECT_EQ(second->save({23}), whole);
    // Reading 17, 17 and 6 bytes still makes one load, so the host gets one rescan and not one per
    // read.
    ASSERT_EQ(second.host.calls().size(), 1u);
    EXPECT_EQ(second.host.calls()[0].name, "params.rescan");
    // Reads of a byte at a time, and a load while processing.
    TestInstance third;
    third->run(48000.0);
    render<float>(*third.plugin, 0, 64);
    ASSERT_TRUE(third->load(whole, {1}));
    // No block has run since the load, so save must already report the loaded values before the
    // audio thread has had a chance to take them up.
    EXPECT_EQ(third->save(), whole);
    // A stream that takes nothing, or fails, fails the save.
    MemoryOutStream stuck({0});
    // The stream reports 0 bytes written, so a save that simply repeated until everything was out
    // would never return.
    EXPECT_FALSE(first->state().save(&first->plugin(), stuck.record()));
    MemoryOutStream failing({UINT64_MAX, 30});
    EXPECT_FALSE(first->state().save(&first->plugin(), failing.record()));
    EXPECT_FALSE(first->state().save(&first->plugin(), nullptr));
}

// Streams that are not a state of ours are refused, and leave the values
// and the sound as they were.
void checkStateRefusals() {
    ParameterValues values = defaultParameterValues();
    // One value differs from its default, so a refused load that put the defaults back would be
    // noticed.
    values[kBass] = 0.2f;
    const StateChunk good = encodeStateChunk(values);
    std::vector<std::uint8_t> notANumber(good.begin(), good.end());
    const float nan = std::nanf("");
    // Values are 4 bytes each, so offset 8 is the third one, index 2. The size is right and only
    // the content is wrong.
    std::memcpy(notANumber.data() + 8, &nan, sizeof nan);
    std::vector<std::uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    struct Refused {
        const char* what;
        std::vector<std::uint8_t> bytes;
        StreamLimits limits;
    };
    // A good chunk is accepted only when the stream ends right after its 40 bytes. The load must
    // therefore read once more: the longer case yields a 41st byte there, and the {40, 40} case
    // yields an error. With {17, 20} the error comes halfway through the chunk.
    const std::vector<Refused> cases = {
        {"empty", {}, {}},
        {"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), {}},
        {"failing", std::vector<std::uint8_t>(good.begin(), good.end()), {17, 20}},
        {"failing after the chunk", std::vector<std::uint8_t>(good.begin(), good.end()), {40, 40}},
        {"longer", longer, {}},
        {"not a number", notANumber, {}},
        {"1 MiB of random bytes", randomBytes(1 << 20, 1), {}},
        {"1 MiB of random bytes", randomBytes(1 << 20, 2), {17}},
        {"1 MiB of random bytes", randomBytes(1 << 20, 3), {}},
    };
    TestInstance plugin(8), reference(8);
    // Both instances share seed and values, and the reference is never asked to load. It shows
    // what the plug-in should sound like after each refusal.
    setValues(*plugin.plugin, values);
    setValues(*reference.plugin, values);
    plugin->run(44100.0);
    reference->run(44100.0);
    plugin.host.clearCalls();
    std::size_t time = 0;
    for (const Refused& c : cases) {
        EXPECT_FALSE(plugin->load(c.bytes, c.limits)) << c.what;
        EXPECT_EQ(valuesOf(*plugin.plugin), values) << c.what;
        EXPECT_EQ(render<float>(*plugin.plugin, time, 100),
                  render<float>(*reference.plugin, time, 100))
            << c.what;
        time += 100;
    }
    EXPECT_FALSE(plugin->state().load(&plugin->plugin(), nullptr));
    // Refused loads change no values, so the host must not be asked to read them again.
    EXPECT_TRUE(plugin.host.calls().empty());
}

// Blocks of 0, 1 and 4096 frames, in place and separate, on both sample
// sizes, with input that holds subnormal stretches: exactly the block's
// frames written, all finite and none subnormal, a separate input untouched.
template <class Sample>
void checkBlocks() {
    for (const bool inPlace : {false, true})
        for (const std::uint32_t n : {0u, 1u, 4096u, 1u, 0u}) {
            TestInstance plugin;
            plugin->run(44100.0);
            // -77.5 is exact in float and double, so the bit comparison below holds for both
            // sample sizes.
            const Sample canary = static_cast<Sample>(-77.5);
            test::StereoBuffer<Sample> in = test::busyInputWithCanary(1700, n, canary);
            for (std::size_t i = 0; i < n; i += 3)
                in.left[i] = std::numeric_limits<Sample>::denorm_min();
            // The copy is taken after the subnormals are written in, so it is what the plug-in
            // really receives.
            const test::StereoBuffer<Sample> given = in;
            std::vector<Sample> outL(n + 1, canary), outR(n + 1, canary);
            Sample* l = inPlace ? in.left.data() : outL.data();
            Sample* r = inPlace ? in.right.data() : outR.data();
            // The second pass starts from the state the first left behind. In place it also takes
            // the first pass's output as its input.
            for (int repeat = 0; repeat < 2; ++repeat)
                ASSERT_EQ(plugin->process(in.left.data(), in.right.data(), l, r, n),
                          CLAP_PROCESS_CONTINUE);
            for (std::size_t i = 0; i < n; ++i)
                for (Sample s : {l[i], r[i]}) {
                    ASSERT_TRUE(std::isfinite(s)) << "frame " << i;
                    ASSERT_NE(std::fpclassify(s), FP_SUBNORMAL) << "frame " << i;
                }
            // Element n lies just past the block. For n = 0 it is the first element, so this also
            // shows that an empty block writes nothing there.
            EXPECT_EQ(bitsOf(l[n]), bitsOf(canary));
            EXPECT_EQ(bitsOf(r[n]), bitsOf(canary));
            if (!inPlace) {
                EXPECT_EQ(in.left, given.left);
                EXPECT_EQ(in.right, given.right);
            }
        }
}

// Rates from 1 kHz to 768 kHz, random block sizes, and random values at
// every 10th, 100th or 1000th frame, the bounds among them: the output stays
// finite and never subnormal, on both sample sizes.
template <class Sample>
void fuzzParameters() {
    std::uint32_t x = 99;
    // Returns 0 to below - 1. One generator serves the whole function, so runs repeat exactly, but
    // adding or moving a draw changes everything drawn after it.
    const auto next = [&x](std::uint32_t below) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % below;
    };
    for (const double rate : {1000.0, 8000.5, 44100.0, 192000.0, 768000.0})
        for (const std::uint32_t every : {10u, 100u, 1000u}) {
            TestInstance plugin;
            ASSERT_TRUE(plugin->activate(rate, 2048));
            ASSERT_TRUE(plugin->startProcessing());
            std::size_t time = 0;
            for (int block = 0; block < 8; ++block) {
                // Gives 1 to 2048 frames, never more than the maximum named in activate.
                const std::uint32_t n = 1 + next(2048);
                EventList events;
                // The first event falls at a random frame below `every` and the rest follow at
                // that distance: with 10 and a first draw of 7 they come at 7, 17, 27. A block
                // shorter than the first draw gets none.
                for (std::uint32_t t = next(every); t < n; t += every) {
                    const std::uint32_t pick = next(4);
                    // 0 and 1 come up in about a quarter of the draws each, since the extremes are
                    // where a filter or gain is most likely to misbehave. The rest are steps of
                    // one millionth.
                    const double value = pick == 0 ? 0.0 : pick == 1 ? 1.0 : next(1000001) / 1e6;
                    events.addValue(next(kParameterCount), t, value);
                }
                const std::vector<Sample> out = render<Sample>(*plugin.plugin, time, n, &events);
                time += n;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(out[i])) << rate << " Hz, sample " << i;
                    ASSERT_NE(std::fpclassify(out[i]), FP_SUBNORMAL) << rate << " Hz, sample " << i;
                }
            }
        }
}

// A host that mixes sample sizes gets what it would from one size: the
// output's, with the input converted.
void checkMixedSampleSizes() {
    const std::uint32_t n = 512;
    test::StereoBuffer<float> in32 = test::busyInputWithCanary(0, n, 0.0f);
    test::StereoBuffer<double> in64(n + 1);
    // Widening float to double is exact, so both instances receive the same numbers, and the
    // outputs can be compared for equality without a tolerance.
    for (std::size_t i = 0; i <= n; ++i) {
        in64.left[i] = in32.left[i];
        in64.right[i] = in32.right[i];
    }
    TestInstance mixed(6), same(6);
    mixed->run(44100.0);
    same->run(44100.0);
    std::vector<double> outL(n), outR(n), sameL(n), sameR(n);
    float* inputs[2] = {in32.left.data(), in32.right.data()};
    double* outputs[2] = {outL.data(), outR.data()};
    // Zeroing the records leaves the unused sample pointer null. Which of data32 and data64 is set
    // is what tells the plug-in the sample size of a port.
    clap_audio_buffer in{}, out{};
    in.data32 = inputs;
    out.data64 = outputs;
    in.channel_count = out.channel_count = 2;
    EventList none;
    // A steady time of -1 means that the host has none to give, and the null transport that it is
    // free-running.
    clap_process data{-1, n, nullptr, &in, &out, 1, 1, none.input(), none.output()};
    ASSERT_EQ(mixed->processData(data), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(same->process(in64.left.data(), in64.right.data(), sameL.data(), sameR.data(), n),
              CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(outL, sameL);
    EXPECT_EQ(outR, sameR);
    // A port with both sizes, or neither, or one channel, is refused.
    in.data64 = outputs;
    EXPECT_EQ(mixed->processData(data), CLAP_PROCESS_ERROR);
    in.data32 = nullptr;
    in.data64 = nullptr;
    EXPECT_EQ(mixed->processData(data), CLAP_PROCESS_ERROR);
    // The valid input pointer is put back first, so that the channel count is the only thing wrong
    // in the last call.
    in.data32 = inputs;
    in.channel_count = 1;
    EXPECT_EQ(mixed->processData(data), CLAP_PROCESS_ERROR);
}

struct ValidatorCheck {
    // gtest makes this part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The checks return void because gtest's ASSERT macros leave a function with a plain return.
    void (*check)();
};

const ValidatorCheck kChecks[] = {
    {"QueryNonexistentFactory", checkNonexistentFactories},
    {"CreateIdWithTrailingGarbage", checkCreateOnlyTheExactId},
    {"RepeatedEntryInit", checkRepeatedEntryInit},
    {"DescriptorConsistency", checkDescriptor},
    {"FeaturesCategoriesAndDuplicates", checkFeatures},
    {"StateMachineAndThreadRules", checkStateMachineAndThreadRules},
    {"AudioPorts", checkAudioPorts},
    {"LatencyAndTail", checkLatencyAndTail},
    {"ParamInfoAndDefaultValues", checkParameterInfoAndDefaults},
    {"ParamConversions", checkTextRoundTrips},
    {"ParamSetEventsAndFlush", checkFlushAndProcessEvents},
    {"ParamSetWrongNamespace", checkForeignEvents},
    {"StateReproducibilityBuffered", checkStateRoundTrip},
    {"StateInvalidEmptyShortFailingRandom", checkStateRefusals},
    {"ProcessAudio32", checkBlocks<float>},
    {"ProcessAudio64", checkBlocks<double>},
    {"ProcessMixedSampleSizes", checkMixedSampleSizes},
    {"ParamFuzzAtVaryingRatesAndBlockSizes32", fuzzParameters<float>},
    {"ParamFuzzAtVaryingRatesAndBlockSizes64", fuzzParameters<double>},
};

// gtest finds this by the argument's namespace, so it must stay beside the struct. Without it,
// failure messages would show the row as raw bytes.
void PrintTo(const ValidatorCheck& check, std::ostream* out) { *out << check.name; }

class ClapValidator : public ::testing::TestWithParam<ValidatorCheck> {};

// A fatal assertion ends only the check function and returns here. The failure is still recorded,
// and the other rows run as tests of their own.
TEST_P(ClapValidator, Passes) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Checks, ClapValidator, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<ValidatorCheck>& info) {
                             // Rows are named by their text instead of their index, so one can be
                             // picked with a filter such as
                             // Checks/ClapValidator.Passes/AudioPorts.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tandrel::claphost
