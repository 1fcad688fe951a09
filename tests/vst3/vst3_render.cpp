// vst3-render: renders a raw interleaved float32 stereo file through a VST3
// bundle, calling it the way a host does, through our VST3 test host.
//
//   vst3-render BUNDLE IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//               [--param INDEX=VALUE]... [--double] [--seed N]
//
// The options are vst-render's: --rate defaults to 44100, --block to 512
// (the last block may be shorter); --param sets a parameter's normalised
// value as a host does: in the controller, and as a point at the first frame
// of the first block's parameter queues; --double processes
// 64-bit blocks (output rounded to float32); --seed calls srand(N) before the
// plug-in is created, which fixes its noise seeds.

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenderCommandLine.h"
#include "Vst3TestHost.h"

namespace {

using namespace tandrel::vst3host;
using tandrel::vsthost::readStereoFloats;
using tandrel::vsthost::RenderCommandLine;
using tandrel::vsthost::renderInBlocks;
using tandrel::vsthost::RenderOptions;
using tandrel::vsthost::writeStereoFloats;

template <class Sample>
void renderBlocks(Vst3Instance& plugin, const std::vector<float>& interleaved,
                  std::vector<float>& result, int32 block, ParameterChanges& settings) {
    IParameterChanges* changes = &settings;
    renderInBlocks<Sample>(interleaved, result, block,
                           [&](Sample* inL, Sample* inR, Sample* outL, Sample* outR, int32 n) {
                               if (plugin.process(inL, inR, outL, outR, n, changes) != kResultOk)
                                   throw std::runtime_error("process refused a block");
                               changes = nullptr;
                           });
}

}  // namespace

int main(int argc, char** argv) {
    const RenderOptions<double> o =
        RenderCommandLine("vst3-render", "BUNDLE").parse<double>(argc, argv);
    try {
        const std::vector<float> input = readStereoFloats(o.input);
        std::vector<float> output(input.size());
        const Vst3Module module(o.plugin);
        if (o.seeded) std::srand(o.seed);
        Vst3Instance plugin(module);
        ParameterChanges settings;
        for (const auto& [index, value] : o.parameters) {
            if (plugin.controller().setParamNormalized(static_cast<ParamID>(index), value) !=
                kResultOk)
                throw std::runtime_error("parameter index " + std::to_string(index) +
                                         " out of range");
            settings.add(static_cast<ParamID>(index), 0, value);
        }
        plugin.start(o.rate, o.doublePrecision ? kSample64 : kSample32, o.block);
        if (o.doublePrecision)
            renderBlocks<double>(plugin, input, output, o.block, settings);
        else
            renderBlocks<float>(plugin, input, output, o.block, settings);
        plugin.stop();
        writeStereoFloats(o.output, output);
    } catch (const std::exception& e) {
        std::cerr << "vst3-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
