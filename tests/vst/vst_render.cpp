// vst-render: renders a raw interleaved float32 stereo file through a VST 2.4
// plug-in library, calling it the way a host does, through our test host.
//
//   vst-render PLUGIN IN.f32 OUT.f32 [--rate HZ] [--block FRAMES]
//              [--param INDEX=VALUE]... [--double] [--seed N]
//
// --rate defaults to 44100, --block to 512; the last block may be shorter.
// --double processes through processDoubleReplacing (output rounded to
// float32). --seed calls srand(N) before the plug-in is created, which fixes
// its noise seeds; without it the C library's own start state decides them.

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenderCommandLine.h"
#include "VstTestHost.h"

namespace {

using namespace tandrel::vsthost;

template <class Sample>
void renderBlocks(PluginInstance& plugin, const std::vector<float>& interleaved,
                  std::vector<float>& result, VstInt32 block) {
    renderInBlocks<Sample>(interleaved, result, block,
                           [&](Sample* inL, Sample* inR, Sample* outL, Sample* outR, VstInt32 n) {
                               if constexpr (std::is_same_v<Sample, double>)
                                   plugin.processDoubleReplacing(inL, inR, outL, outR, n);
                               else
                                   plugin.processReplacing(inL, inR, outL, outR, n);
                           });
}

}  // namespace

int main(int argc, char** argv) {
    const RenderOptions<float> o =
        RenderCommandLine("vst-render", "PLUGIN").parse<float>(argc, argv);
    try {
        const std::vector<float> input = readStereoFloats(o.input);
        std::vector<float> output(input.size());
        const PluginLibrary library(o.plugin);
        if (o.seeded) std::srand(o.seed);
        PluginInstance plugin(library);
        if (o.doublePrecision && (plugin.effect().flags & vst::effFlagsCanDoubleReplacing) == 0)
            throw std::runtime_error("plug-in has no double-precision processing");
        plugin.dispatch(vst::effOpen);
        plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, o.rate);
        plugin.dispatch(vst::effSetBlockSize, 0, o.block);
        for (const auto& [index, value] : o.parameters) {
            if (index < 0 || index >= plugin.effect().numParams)
                throw std::runtime_error("parameter index " + std::to_string(index) +
                                         " out of range");
            plugin.effect().setParameter(&plugin.effect(), index, value);
        }
        plugin.dispatch(vst::effMainsChanged, 0, 1);
        if (o.doublePrecision)
            renderBlocks<double>(plugin, input, output, o.block);
        else
            renderBlocks<float>(plugin, input, output, o.block);
        plugin.dispatch(vst::effMainsChanged, 0, 0);
        writeStereoFloats(o.output, output);
    } catch (const std::exception& e) {
        std::cerr << "vst-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
