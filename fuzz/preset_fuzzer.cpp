// The renderer's preset reader with any bytes, as decoded in memory and as
// loaded from a file. A refusal is a CliError naming the file. An accepted
// preset holds the chunk's values clamped into 0..1 (a NaN kept) and a
// program name of at most 24 characters; written out again as an .fxp or a
// bare chunk it reads back to the same bits.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cli/CliError.h"
#include "cli/Preset.h"
#include "params/StateChunk.h"

namespace {

using namespace tandrel;
using namespace tandrel::cli;

constexpr std::size_t kFxpChunkOffset = 60;

bool samePreset(const Preset& a, const Preset& b) {
    return fuzz::sameBits(a.values, b.values) && a.programName == b.programName;
}

// Decodes, or gives nothing when the bytes are refused with a message that
// names their source.
std::optional<Preset> decodeOrRefuse(std::string_view bytes, const std::string& source) {
    try {
        return decodePreset(bytes, source);
    } catch (const CliError& e) {
        FUZZ_REQUIRE(e.exitCode() == kExitRenderFailure);
        FUZZ_REQUIRE(std::string_view(e.what()).rfind("cannot read preset " + source + ": ", 0) ==
                     0);
        return std::nullopt;
    }
}

std::optional<Preset> loadOrRefuse(std::string_view bytes) {
    const int fd = memfd_create("preset", 0);
    FUZZ_REQUIRE(fd >= 0);
    FUZZ_REQUIRE(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::optional<Preset> preset;
    try {
        preset = loadPreset(path);
    } catch (const CliError& e) {
        FUZZ_REQUIRE(std::string_view(e.what()).rfind("cannot read preset " + path + ": ", 0) == 0);
    }
    close(fd);
    return preset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<Preset> preset = decodeOrRefuse(bytes, "fuzz.fxp");
    const std::optional<Preset> loaded = loadOrRefuse(bytes);
    FUZZ_REQUIRE(preset.has_value() == loaded.has_value());
    if (!preset) return 0;
    FUZZ_REQUIRE(samePreset(*preset, *loaded));

    // The values are the chunk's, clamped as a host's restore clamps them.
    const bool isFxp = bytes.substr(0, 4) == "CcnK";
    FUZZ_REQUIRE(size >= (isFxp ? kFxpChunkOffset + kStateChunkSize : kStateChunkSize));
    const ParameterValues chunk = decodeStateChunk(data + (isFxp ? kFxpChunkOffset : 0));
    FUZZ_REQUIRE(fuzz::sameBits(preset->values, chunk));
    for (float v : preset->values) FUZZ_REQUIRE(std::isnan(v) || (v >= 0.0f && v <= 1.0f));
    FUZZ_REQUIRE(preset->programName.size() <= kProgramNameLength &&
                 preset->programName.find('\0') == std::string::npos);
    if (!isFxp) FUZZ_REQUIRE(preset->programName == kDefaultProgramName);

    // Both written forms read back to the same preset; the .fxp to the same bytes.
    const std::string fxp = encodeFxp(*preset);
    const std::optional<Preset> fromFxp = decodeOrRefuse(fxp, "again.fxp");
    FUZZ_REQUIRE(fromFxp && samePreset(*fromFxp, *preset));
    FUZZ_REQUIRE(encodeFxp(*fromFxp) == fxp);
    const std::optional<Preset> fromChunk =
        decodeOrRefuse(encodeBareChunk(preset->values), "again.chunk");
    FUZZ_REQUIRE(fromChunk && fuzz::sameBits(fromChunk->values, preset->values));
    return 0;
}
