// lv2-descriptor-render BUNDLE OUT.f32
// Opens the bundle's Tandrel.so and its lv2_descriptor directly, without
// lilv, and renders one fixed scene into OUT.f32 (raw float32, each run's
// left then right channel): the busy test signal at the four common rates,
// blocks of every length, in place and separate, parameter changes between
// runs and a re-activation, after srand(1). Every build renders the same
// bytes; the 64-bit ARM build's test compares its render with the native one.

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "lv2/Ports.h"
#include "params/PluginIdentity.h"

namespace {

using namespace tandrel;

int fail(const std::string& problem) {
    std::fprintf(stderr, "lv2-descriptor-render: %s\n", problem.c_str());
    return 1;
}

// One instance's scene: blocks of these lengths, a parameter moved before
// each, in place on every odd block, re-activated halfway.
bool renderScene(const LV2_Descriptor& descriptor, double rate, std::vector<float>& out) {
    LV2_Handle handle = descriptor.instantiate(&descriptor, rate, "", nullptr);
    if (handle == nullptr) return false;
    std::array<float, kParameterCount> controls = defaultParameterValues();
    for (std::size_t i = 0; i < kParameterCount; ++i)
        descriptor.connect_port(handle, lv2::kFirstControlPort + static_cast<std::uint32_t>(i),
                                &controls[i]);
    descriptor.activate(handle);
    const std::uint32_t lengths[] = {512, 0, 1, 4096, 3, 777, 1, 2047, 4096, 129};
    std::size_t time = 0;
    for (std::size_t b = 0; b < std::size(lengths); ++b) {
        const std::uint32_t n = lengths[b];
        if (b == std::size(lengths) / 2) {
            descriptor.deactivate(handle);
            descriptor.activate(handle);
        }
        controls[b % kParameterCount] = 0.1f + 0.08f * static_cast<float>(b);
        test::StereoBuffer<float> in = test::busyInputWithCanary(time, n, 0.0f);
        std::vector<float> outL(n), outR(n);
        const bool inPlace = b % 2 == 1;
        float* l = inPlace ? in.left.data() : outL.data();
        float* r = inPlace ? in.right.data() : outR.data();
        descriptor.connect_port(handle, lv2::kInputLeft, in.left.data());
        descriptor.connect_port(handle, lv2::kInputRight, in.right.data());
        descriptor.connect_port(handle, lv2::kOutputLeft, l);
        descriptor.connect_port(handle, lv2::kOutputRight, r);
        descriptor.run(handle, n);
        out.insert(out.end(), l, l + n);
        out.insert(out.end(), r, r + n);
        time += n;
    }
    descriptor.deactivate(handle);
    descriptor.cleanup(handle);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lv2-descriptor-render BUNDLE OUT.f32\n");
        return 2;
    }
    const std::string binary = std::string(argv[1]) + "/Tandrel.so";
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return fail(dlerror());
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) return fail(binary + " has no lv2_descriptor");
    const LV2_Descriptor* descriptor = entry(0);
    if (descriptor == nullptr || std::strcmp(descriptor->URI, kLv2Uri) != 0 || entry(1) != nullptr)
        return fail(binary + " does not describe exactly " + kLv2Uri);

    std::srand(1);
    std::vector<float> out;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        if (!renderScene(*descriptor, rate, out)) return fail("cannot instantiate the plug-in");
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()),
               static_cast<std::streamsize>(out.size() * sizeof(float)));
    if (!file) return fail(std::string("cannot write ") + argv[2]);
    dlclose(library);
    return 0;
}
