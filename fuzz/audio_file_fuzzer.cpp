// The renderer's audio file input with any bytes, read from an in-memory
// file as the renderer reads a path. A refusal is a CliError naming the
// file and what was tried. An opened file has one or two channels and a positive rate; no read
// gives more frames than asked or the file more than it announces; and its
// samples, whatever they are, come out of the kernel at the file's rate
// under the ceiling, in the precision the first byte picks.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cli/AudioFile.h"
#include "cli/CliError.h"
#include "cli/Render.h"

namespace {

using namespace tandrel;
using namespace tandrel::cli;

// Enough frames to pass through every stage of the kernel; decoding stops there.
constexpr std::int64_t kFramesRead = 1 << 14;

template <class Sample>
void renderThrough(InputFile& file, std::int64_t block) {
    const std::size_t channels = static_cast<std::size_t>(file.channels());
    std::vector<Sample> interleaved(static_cast<std::size_t>(block) * channels);
    std::vector<Sample> inL(static_cast<std::size_t>(block)), inR(inL.size()), outL(inL.size()),
        outR(inL.size());
    auto kernel = std::make_unique<Kernel>();
    kernel->reset();
    const Kernel::Settings settings{defaultParameterValues(),
                                    static_cast<float>(file.sampleRate())};
    std::int64_t total = 0;
    while (total < kFramesRead) {
        const std::int64_t n = file.read(interleaved.data(), block);
        FUZZ_REQUIRE(n >= 0 && n <= block);
        if (n == 0) break;
        total += n;
        FUZZ_REQUIRE(file.frames() == SF_COUNT_MAX || total <= file.frames());
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            inL[i] = interleaved[i * channels];
            inR[i] = interleaved[i * channels + channels - 1];
        }
        kernel->process(inL.data(), inR.data(), outL.data(), outR.data(),
                        static_cast<Kernel::FrameCount>(n), settings);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            FUZZ_REQUIRE(fuzz::isAudibleOutput(outL[i]) && fuzz::isAudibleOutput(outR[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool doublePrecision = (data[0] & 1) != 0;
    const std::int64_t block = std::int64_t{1} << ((data[0] >> 1) % 13);

    const int fd = memfd_create("input", 0);
    FUZZ_REQUIRE(fd >= 0);
    FUZZ_REQUIRE(write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        InputFile file(path);
        FUZZ_REQUIRE(file.channels() == 1 || file.channels() == 2);
        FUZZ_REQUIRE(file.sampleRate() > 0 && file.frames() >= 0);
        if (doublePrecision)
            renderThrough<double>(file, block);
        else
            renderThrough<float>(file, block);
    } catch (const CliError& e) {
        FUZZ_REQUIRE(e.exitCode() == kExitRenderFailure);
        const std::string_view message = e.what();
        FUZZ_REQUIRE(message.rfind("cannot read " + path + ": ", 0) == 0 ||
                     message.rfind("cannot render " + path + ": ", 0) == 0);
    }
    close(fd);
    return 0;
}
