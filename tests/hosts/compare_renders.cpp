// host-render-compare [--exact-length] HOST.wav REFERENCE.f32 RATE BOUND_ULPS FLOOR
// Checks a real host's export against our own host's render (raw interleaved
// float32 stereo): the export is 32-bit float stereo at RATE, holds no
// non-finite sample, is at least as long as the reference (exactly as long
// with --exact-length; a host that renders to the end of a bar adds frames
// after the audio) and agrees with it over the reference's length within
// BOUND_ULPS float ulps at the signal's level (RenderComparison.h). Prints
// the figures either way; exits 0 only when the renders agree.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FloatWav.h"
#include "RenderComparison.h"

namespace {

bool readFile(const char* path, std::vector<char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--exact-length] HOST.wav REFERENCE.f32 RATE BOUND_ULPS FLOOR\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool exactLength = argc > 1 && std::strcmp(argv[1], "--exact-length") == 0;
    char** args = argv + (exactLength ? 2 : 1);
    if (argc - (exactLength ? 2 : 1) != 5) return usage(argv[0]);
    const char* hostPath = args[0];
    const char* referencePath = args[1];
    const unsigned rate = static_cast<unsigned>(std::atol(args[2]));
    const double bound = std::atof(args[3]);
    const double floor = std::atof(args[4]);

    std::vector<char> bytes;
    tandrel::hosts::FloatWav wav;
    std::string error;
    if (!readFile(hostPath, bytes) || !tandrel::hosts::parseFloatWav(bytes, wav, error)) {
        std::fprintf(stderr, "%s: %s\n", hostPath, error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    if (wav.channels != 2 || wav.rate != rate) {
        std::fprintf(stderr, "%s: %u channels at %u Hz, expected 2 at %u\n", hostPath, wav.channels,
                     wav.rate, rate);
        return 1;
    }
    std::vector<float> reference;
    if (!readFile(referencePath, bytes) || bytes.size() % (2 * sizeof(float)) != 0) {
        std::fprintf(stderr, "%s: cannot read as stereo float32\n", referencePath);
        return 1;
    }
    reference.resize(bytes.size() / sizeof(float));
    std::memcpy(reference.data(), bytes.data(), bytes.size());

    const std::size_t hostFrames = wav.samples.size() / 2;
    const std::size_t frames = reference.size() / 2;
    std::printf("frames: host %zu, reference %zu%s\n", hostFrames, frames,
                exactLength ? " (must be equal)" : " (host at least as long)");
    if (hostFrames < frames || (exactLength && hostFrames != frames)) {
        std::printf("RENDERS DIFFER in length\n");
        return 1;
    }
    wav.samples.resize(reference.size());
    const auto result = tandrel::hosts::compareRenders(wav.samples, reference, floor);
    std::printf("non-finite samples: %zu\n", result.nonFiniteSamples);
    std::printf("differing samples: %zu of %zu\n", result.differingSamples, reference.size());
    std::printf("largest difference: %.3g, %.3f ulps at frame %zu %s; bound %.3f ulps, floor %g\n",
                result.largestDifference, result.largestUlps, result.largestUlpsIndex / 2,
                result.largestUlpsIndex % 2 == 0 ? "left" : "right", bound, floor);
    const bool agrees = result.agrees(bound);
    std::printf("%s\n", agrees ? "renders agree" : "RENDERS DIFFER");
    return agrees ? 0 : 1;
}
