// lv2-render: renders a raw interleaved float32 stereo file through an LV2
// plug-in found by URI on LV2_PATH, calling it the way a host does, through
// our lilv test host. The command line is vst-render's, with the URI in
// place of the library; --param INDEX=VALUE sets the INDEX-th control port.
//
//   lv2-render URI IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//              [--param INDEX=VALUE]... [--seed N]
//
// The control ports start at their defaults. --seed calls srand(N) before
// the plug-in is instantiated; without it the C library's own start state
// decides its noise seeds.

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LilvHost.h"
#include "RenderCommandLine.h"
#include "lv2/Ports.h"

int main(int argc, char** argv) {
    using namespace tandrel;
    const vsthost::RenderOptions<float> o =
        vsthost::RenderCommandLine("lv2-render", "URI").parse<float>(argc, argv);
    try {
        if (o.doublePrecision) throw std::runtime_error("LV2 has no double-precision processing");
        const std::vector<float> input = vsthost::readStereoFloats(o.input);
        std::vector<float> output(input.size());
        const lv2host::PluginWorld world(o.plugin);
        std::vector<float> controls = world.portDefaults();
        controls.erase(controls.begin(), controls.begin() + lv2::kFirstControlPort);
        for (const auto& [index, value] : o.parameters) {
            if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
                throw std::runtime_error("parameter index " + std::to_string(index) +
                                         " out of range");
            controls[static_cast<std::size_t>(index)] = value;
        }
        if (o.seeded) std::srand(o.seed);
        lv2host::Instance plugin(world, o.rate);
        for (std::size_t i = 0; i < controls.size(); ++i)
            plugin.connect(lv2::kFirstControlPort + static_cast<std::uint32_t>(i), &controls[i]);
        plugin.activate();
        vsthost::renderInBlocks<float>(
            input, output, o.block, [&](float* inL, float* inR, float* outL, float* outR, int n) {
                plugin.connect(lv2::kInputLeft, inL);
                plugin.connect(lv2::kInputRight, inR);
                plugin.connect(lv2::kOutputLeft, outL);
                plugin.connect(lv2::kOutputRight, outR);
                plugin.run(static_cast<std::uint32_t>(n));
            });
        plugin.deactivate();
        vsthost::writeStereoFloats(o.output, output);
    } catch (const std::exception& e) {
        std::cerr << "lv2-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
