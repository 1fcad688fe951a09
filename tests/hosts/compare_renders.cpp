// host-render-compare HOST.f32 REFERENCE.f32 BOUND_ULPS FLOOR
// Reads two renders as raw interleaved float32 stereo and checks that they
// have the same length, hold no non-finite sample and agree within BOUND_ULPS
// float ulps at the signal's level (see RenderComparison.h). Prints the
// figures either way; exits 0 only when the renders agree.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "RenderComparison.h"

namespace {

bool readSamples(const char* path, std::vector<float>& samples) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() % (2 * sizeof(float)) != 0) return false;
    samples.resize(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(samples.data()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST.f32 REFERENCE.f32 BOUND_ULPS FLOOR\n", argv[0]);
        return 2;
    }
    std::vector<float> host;
    std::vector<float> reference;
    if (!readSamples(argv[1], host) || !readSamples(argv[2], reference)) {
        std::fprintf(stderr, "cannot read %s or %s as stereo float32\n", argv[1], argv[2]);
        return 2;
    }
    const double bound = std::atof(argv[3]);
    const double floor = std::atof(argv[4]);
    const auto result = tandrel::hosts::compareRenders(host, reference, floor);

    std::printf("frames: host %zu, reference %zu\n", result.hostSamples / 2,
                result.referenceSamples / 2);
    std::printf("non-finite samples: %zu\n", result.nonFiniteSamples);
    std::printf("differing samples: %zu of %zu\n", result.differingSamples,
                result.referenceSamples);
    std::printf("largest difference: %.3g (%.3f ulps at frame %zu, %s), bound %.3f ulps above %g\n",
                result.largestDifference, result.largestUlps, result.largestUlpsIndex / 2,
                result.largestUlpsIndex % 2 == 0 ? "left" : "right", bound, floor);
    const bool agrees = result.agrees(bound);
    std::printf("%s\n", agrees ? "renders agree" : "RENDERS DIFFER");
    return agrees ? 0 : 1;
}
