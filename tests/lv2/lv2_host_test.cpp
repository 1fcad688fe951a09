// The LV2 plug-in as lilv and lv2info see it from LV2_PATH, and its audio
// against the VST 2.4 plug-in's bit for bit. Both are created after the
// same srand and get the same calls: the LV2 side its control ports, read at
// each run, the VST 2.4 side setParameter; blocks of every length, in place,
// crossed in place and separate, with every port connected anew before each
// run; the four common rates, and re-activation, which the VST 2.4 side
// meets with a new plug-in created after the same srand.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "LilvHost.h"
#include "TestPlugin.h"
#include "lv2/Ports.h"
#include "params/PluginIdentity.h"

namespace tandrel::lv2host {
namespace {

using test::bitsOf;

// The port symbols as hosts store them in sessions: they must never change.
constexpr std::array<const char*, lv2::kPortCount> kStoredSymbols = {
    "in_l", "in_r",  "out_l", "out_r", "high",  "hmid",   "lmid",
    "bass", "highf", "hmidf", "lmidf", "bassf", "thresh", "fader"};

// Built on the first call and kept until the program ends, so the description tests and each
// Runner share one world.
const PluginWorld& tandrelWorld() {
    static const PluginWorld world(kLv2Uri);
    return world;
}

// The string is copied out of the node, so callers may free the node straight afterwards. A null
// node reads as "(none)", which makes a missing property a failed comparison instead of a crash.
std::string text(const LilvNode* node) { return node ? lilv_node_as_string(node) : "(none)"; }

// Relies on the control ports starting right after the audio ports. With the four audio symbols
// above, port 4 ("high") is row 0 of kParameters.
std::string expectedName(std::uint32_t port) {
    return port < lv2::kAudioPortCount ? lv2::kAudioPorts[port].name
                                       : kParameters[port - lv2::kFirstControlPort].name;
}

TEST(Lv2Description, NamesTheEffectItsVersionAndFeatures) {
    const PluginWorld& w = tandrelWorld();
    const LilvPlugin* plugin = w.plugin();
    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_EQ(text(name), kEffectName);
    lilv_node_free(name);
    // The class and its URI belong to lilv and are not freed here, unlike the name above, which
    // lilv hands to the caller.
    EXPECT_EQ(text(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
              "http://lv2plug.in/ns/lv2core#DynamicsPlugin");
    const Node eq = w.uri("http://lv2plug.in/ns/lv2core#EQPlugin");
    const Node rdfType = w.uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    // lilv gives a plug-in a single class, so the second type is looked up as a statement in the
    // world's data.
    EXPECT_TRUE(lilv_world_ask(w.world(), lilv_plugin_get_uri(plugin), rdfType.get(), eq.get()));
    // Yields -1 when the property is missing or is not an integer, a value no version number can
    // equal.
    const auto versionPart = [&](const char* property) {
        const Node predicate = w.uri(property);
        const Node value(
            lilv_world_get(w.world(), lilv_plugin_get_uri(plugin), predicate.get(), nullptr));
        return value.get() && lilv_node_is_int(value.get()) ? lilv_node_as_int(value.get()) : -1;
    };
    EXPECT_EQ(versionPart("http://lv2plug.in/ns/lv2core#minorVersion"), TANDREL_VERSION_MINOR);
    EXPECT_EQ(versionPart("http://lv2plug.in/ns/lv2core#microVersion"), TANDREL_VERSION_PATCH);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    EXPECT_EQ(text(author), kVendorName);
    lilv_node_free(author);

    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
    // Fatal, because the next check reads the first element. That node belongs to the collection
    // and goes with it.
    ASSERT_EQ(lilv_nodes_size(optional), 1u);
    EXPECT_EQ(text(lilv_nodes_get(optional, lilv_nodes_begin(optional))),
              "http://lv2plug.in/ns/lv2core#hardRTCapable");
    lilv_nodes_free(optional);
}

TEST(Lv2Description, PortsAreTheAudioPairsThenTheParameterTable) {
    const PluginWorld& w = tandrelWorld();
    const LilvPlugin* plugin = w.plugin();
    // Fatal, because lilv writes one float per port into each of the three arrays below, which
    // have room for exactly kPortCount.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), lv2::kPortCount);
    const Node audio = w.uri(LILV_URI_AUDIO_PORT), control = w.uri(LILV_URI_CONTROL_PORT),
               input = w.uri(LILV_URI_INPUT_PORT), output = w.uri(LILV_URI_OUTPUT_PORT);
    std::vector<float> minimum(lv2::kPortCount), maximum(lv2::kPortCount),
        defaults(lv2::kPortCount);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    for (std::uint32_t i = 0; i < lv2::kPortCount; ++i) {
        SCOPED_TRACE("port " + std::to_string(i));
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), kStoredSymbols[i]);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), expectedName(i));
        lilv_node_free(name);
        const bool isAudio = i < lv2::kAudioPortCount;
        // The table says which way an audio port faces; every control port is an input.
        const bool isInput = isAudio ? lv2::kAudioPorts[i].isInput : true;
        EXPECT_EQ(lilv_port_is_a(plugin, port, audio.get()), isAudio);
        EXPECT_EQ(lilv_port_is_a(plugin, port, control.get()), !isAudio);
        EXPECT_EQ(lilv_port_is_a(plugin, port, input.get()), isInput);
        EXPECT_EQ(lilv_port_is_a(plugin, port, output.get()), !isInput);
        // Ranges and defaults mean something for control ports only.
        if (isAudio) continue;
        const std::size_t parameter = i - lv2::kFirstControlPort;
        // Compared as bits, so the default written in the bundle must parse to the very same float
        // as the parameter table's.
        EXPECT_EQ(bitsOf(defaults[i]), bitsOf(kParameters[parameter].defaultValue));
        EXPECT_EQ(minimum[i], 0.0f);
        EXPECT_EQ(maximum[i], 1.0f);
    }
}

// lv2info's "Port N:" blocks, each as its "Symbol:", "Name:", "Minimum:",
// "Maximum:" and "Default:" lines.
std::map<int, std::map<std::string, std::string>> lv2infoPorts() {
    // Stays empty if the command cannot be started, so the caller's size check fails.
    std::map<int, std::map<std::string, std::string>> ports;
    const std::string command = std::string("lv2info ") + kLv2Uri + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return ports;
    char line[512];
    // -1 until the first "Port" line, so the plug-in's own "Name:" and similar lines before it are
    // dropped.
    int current = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // The first word is the key and the rest of the line the value, so names containing spaces
        // stay whole. A line with one word leaves the value empty and is skipped.
        std::istringstream words(line);
        std::string key, value;
        words >> key >> std::ws;
        std::getline(words, value);
        // "Port 4:" gives the value "4:", which atoi reads as 4; a following "Symbol: high" is
        // then stored under port 4 as Symbol. If a key repeats within a port, emplace keeps the
        // first value.
        if (key == "Port")
            current = std::atoi(value.c_str());
        else if (current >= 0 && !key.empty() && key.back() == ':' && !value.empty())
            ports[current].emplace(key.substr(0, key.size() - 1), value);
    }
    pclose(pipe);
    return ports;
}

TEST(Lv2Description, Lv2infoListsThePorts) {
    const auto ports = lv2infoPorts();
    ASSERT_EQ(ports.size(), lv2::kPortCount);
    for (std::uint32_t i = 0; i < lv2::kPortCount; ++i) {
        SCOPED_TRACE("port " + std::to_string(i));
        const auto& port = ports.at(static_cast<int>(i));
        EXPECT_EQ(port.at("Symbol"), kStoredSymbols[i]);
        EXPECT_EQ(port.at("Name"), expectedName(i));
        if (i < lv2::kAudioPortCount) {
            EXPECT_EQ(port.count("Default"), 0u);
            continue;
        }
        const float defaultValue = kParameters[i - lv2::kFirstControlPort].defaultValue;
        // The default has passed through lv2info's printed decimals, so this holds only for
        // defaults whose printed digits convert back to the same float.
        EXPECT_EQ(std::stof(port.at("Default")), defaultValue);
        EXPECT_EQ(port.at("Minimum"), "0.000000");
        EXPECT_EQ(port.at("Maximum"), "1.000000");
    }
}

enum class Action { Block, Parameter, Reactivate };
// Crossed: each output shares the other channel's input buffer. Unconnected:
// the left output left unconnected, which makes a block without frames.
enum class Layout { Separate, InPlace, Crossed, Unconnected };

// Filled by position, so a Parameter step must spell out frames and layout, which it ignores. A
// Block step uses only those two, and Reactivate uses none.
struct Step {
    Action action;
    std::uint32_t frames = 0;
    Layout layout = Layout::Separate;
    std::size_t parameter = 0;
    float value = 0.0f;
};

// Drives one LV2 instance and one VST 2.4 instance through the same steps and compares their
// output after each block. The controls array is the single source of parameter values for both.
class Runner {
public:
    // The shared world is in use before srand, so building it cannot disturb the random sequence.
    // The controls must be filled before newVst2, which sends them to the new plug-in.
    Runner(unsigned seed, double rate) : seed(seed), rate(rate) {
        const std::vector<float> defaults = tandrelWorld().portDefaults();
        for (std::size_t i = 0; i < kParameterCount; ++i)
            controls[i] = defaults[lv2::kFirstControlPort + i];
        std::srand(seed);
        lv2 = std::make_unique<Instance>(tandrelWorld(), rate);
        connectControls(controlsSeen[0]);
        lv2->activate();
        newVst2();
    }

    void run(const Step& step, int stepIndex) {
        switch (step.action) {
        case Action::Block: block(step, stepIndex); break;
        case Action::Parameter:
            controls[step.parameter] = step.value;
            // Only the VST 2.4 side hears of the change now. The LV2 side gets it when the next
            // block copies the controls into its connected memory.
            vst2->effect().setParameter(&vst2->effect(), static_cast<vst::VstInt32>(step.parameter),
                                        step.value);
            break;
        case Action::Reactivate:
            // The LV2 instance is kept and srand is not called for it, so to match, its activation
            // must bring back the state it had when first created, noise seeds included.
            lv2->deactivate();
            lv2->activate();
            newVst2();
            break;
        }
    }

private:
    // A VST 2.4 plug-in with this runner's seeds, rate and parameter values, resumed.
    void newVst2() {
        // The old plug-in goes before srand, so nothing its destruction does can come between
        // seeding and creation.
        vst2.reset();
        std::srand(seed);
        vst2 = std::make_unique<vsthost::PluginInstance>(vsthost::testLibrary());
        vst2->dispatch(vst::effOpen);
        vst2->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        for (std::size_t i = 0; i < kParameterCount; ++i)
            vst2->effect().setParameter(&vst2->effect(), static_cast<vst::VstInt32>(i),
                                        controls[i]);
        // The value 1 resumes the plug-in; rate and parameters are set while it is still
        // suspended.
        vst2->dispatch(vst::effMainsChanged, 0, 1);
    }

    // The plug-in keeps these addresses and reads through them in later runs, so the array must
    // outlive them. Both callers pass a member array.
    void connectControls(std::array<float, kParameterCount>& values) {
        for (std::size_t i = 0; i < kParameterCount; ++i)
            lv2->connect(lv2::kFirstControlPort + static_cast<std::uint32_t>(i), &values[i]);
    }

    void block(const Step& step, int stepIndex) {
        const std::size_t n = step.frames;
        // One canary sample past the block shows nothing is written beyond it.
        const float canary = -77.5f;
        test::StereoBuffer<float> in = test::busyInputWithCanary(time, n, canary);
        // Each side gets its own copy, since an in-place run overwrites its input.
        test::StereoBuffer<float> in2 = in;
        std::vector<float> outL(n + 1, canary), outR(n + 1, canary);
        std::vector<float> out2L(n + 1, canary), out2R(n + 1, canary);
        float *pL = outL.data(), *pR = outR.data();
        float *p2L = out2L.data(), *p2R = out2R.data();
        if (step.layout == Layout::InPlace) {
            pL = in.left.data();
            pR = in.right.data();
            p2L = in2.left.data();
            p2R = in2.right.data();
        } else if (step.layout == Layout::Crossed) {
            // Only the LV2 side is crossed; the VST 2.4 side stays separate as the reference.
            // Equality therefore needs both inputs of a frame read before either output is
            // written.
            pL = in.right.data();
            pR = in.left.data();
        }

        // Every port connected anew, the controls to other memory than the last run's.
        std::array<float, kParameterCount>& seen = controlsSeen[++runs % 2];
        // The constructor connected array 0, so the first block uses array 1, the second array 0,
        // and so on. The other array keeps the previous block's values, so a plug-in still reading
        // the old addresses would miss a parameter change.
        seen = controls;
        connectControls(seen);
        lv2->connect(lv2::kInputLeft, in.left.data());
        lv2->connect(lv2::kInputRight, in.right.data());
        const bool unconnected = step.layout == Layout::Unconnected;
        lv2->connect(lv2::kOutputLeft, unconnected ? nullptr : pL);
        lv2->connect(lv2::kOutputRight, pR);
        lv2->run(step.frames);
        // Zero frames here matches the LV2 block that must do nothing, so neither side's state
        // moves on.
        vst2->processReplacing(in2.left.data(), in2.right.data(), p2L, p2R,
                               unconnected ? 0 : static_cast<vst::VstInt32>(n));
        // The right output is connected but must still hold the canary in every sample. Returning
        // early leaves time alone, so the next block starts at the same point of the signal.
        if (unconnected) {
            for (std::size_t i = 0; i <= n; ++i)
                ASSERT_EQ(bitsOf(pR[i]), bitsOf(canary)) << "step " << stepIndex << " frame " << i;
            return;
        }

        // Runs to n inclusive, so the canary sample is compared too.
        for (std::size_t i = 0; i <= n; ++i) {
            ASSERT_EQ(bitsOf(pL[i]), bitsOf(p2L[i])) << "step " << stepIndex << " frame " << i;
            ASSERT_EQ(bitsOf(pR[i]), bitsOf(p2R[i])) << "step " << stepIndex << " frame " << i;
        }
        time += n;
    }

    unsigned seed;
    double rate;
    // Current values, updated by Parameter steps and kept across re-activation.
    std::array<float, kParameterCount> controls{};
    std::array<std::array<float, kParameterCount>, 2> controlsSeen{};
    unsigned runs = 0;
    std::unique_ptr<Instance> lv2;
    std::unique_ptr<vsthost::PluginInstance> vst2;
    // Position in the test signal. It continues across blocks and is not reset by re-activation:
    // at the script's first Reactivate it stands at 9486.
    std::size_t time = 0;
};

TEST(Lv2Audio, EqualsTheVst2PluginBitForBit) {
    using A = Action;
    using L = Layout;
    // The values 1.5 and -0.25 lie outside the 0 to 1 range, so both plug-ins must treat them
    // alike. The fader moves between two unconnected blocks, and two re-activations follow each
    // other with no block between.
    const std::vector<Step> script = {
        {A::Block, 512},
        {A::Block, 0},
        {A::Block, 1},
        {A::Block, 4096, L::InPlace},
        {A::Parameter, 0, L::Separate, kHigh, 0.85f},
        {A::Parameter, 0, L::Separate, kHighF, 0.2f},
        {A::Block, 3, L::Crossed},
        {A::Block, 4096},
        {A::Parameter, 0, L::Separate, kThresh, 0.35f},
        {A::Parameter, 0, L::Separate, kFader, 0.8f},
        {A::Block, 777, L::InPlace},
        {A::Block, 1, L::Crossed},
        {A::Block, 0, L::InPlace},
        {A::Reactivate},
        {A::Block, 4097, L::Crossed},
        {A::Parameter, 0, L::Separate, kBassF, 1.5f},
        {A::Parameter, 0, L::Separate, kLMid, -0.25f},
        {A::Block, 129},
        {A::Block, 64, L::Unconnected},
        {A::Parameter, 0, L::Separate, kFader, 0.3f},
        {A::Block, 64, L::Unconnected},
        {A::Block, 65},
        {A::Reactivate},
        {A::Reactivate},
        {A::Block, 1},
        {A::Block, 2047, L::InPlace},
    };
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (unsigned seed : {1u, 2024u}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + ", seed " + std::to_string(seed));
            Runner runner(seed, rate);
            for (std::size_t i = 0; i < script.size(); ++i) {
                runner.run(script[i], static_cast<int>(i));
                // A fatal assertion leaves only block(), so the script is stopped here; later
                // steps would just report the same divergence again.
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace tandrel::lv2host
