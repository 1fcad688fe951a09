/*
 * Converts presets between bytes and parameter values with a program name. Loading reads the file
 * into memory, then tells the two forms apart by the leading magic or, failing that, by the exact
 * length; saving picks the form from the file extension alone. The program file carries the bare
 * chunk unchanged behind its header, so both forms share one chunk encoder and decoder.
 */
#include "cli/Preset.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/CliError.h"
#include "cli/PendingFile.h"
#include "params/StateChunk.h"

namespace tandrel::cli {
namespace {

// Layout of a chunk program file: big-endian header fields, then the chunk.
constexpr std::uint32_t kChunkMagic = 0x43636e4b;    // 'CcnK'
constexpr std::uint32_t kChunkProgram = 0x46504368;  // 'FPCh'
constexpr std::int32_t kFormatVersion = 1;
constexpr std::size_t kNameFieldSize = 28;
// 28 + 28 + 4 = 60, so the chunk size field sits at byte 56 and the chunk starts at byte 60.
constexpr std::size_t kHeaderSize = 4 * 7 + kNameFieldSize + 4;  // up to the chunk bytes
constexpr std::size_t kSizeFieldEnd = 8;  // the byte size counts what follows it

void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Has no bounds check, so callers test the length first. The unsigned cast matters where char is
// signed: 0xE4 would otherwise widen to 0xFFFFFFE4 and spoil the bytes already shifted in.
std::uint32_t getBigEndian(std::string_view bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return v;
}

std::string fourCc(std::uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((v >> shift) & 0xff);
        s.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return s;
}

bool endsWithFxp(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".fxp";
}

Preset decodeFxp(std::string_view bytes, const std::string& source) {
    auto fail = [&](const std::string& why) {
        return CliError("cannot read preset " + source + ": " + why);
    };
    if (bytes.size() < kHeaderSize) throw fail("truncated preset file");
    const std::uint32_t kind = getBigEndian(bytes, 8);
    if (kind != kChunkProgram)
        throw fail("not a chunk program preset (kind '" + fourCc(kind) + "', expected 'FPCh')");
    const std::uint32_t id = getBigEndian(bytes, 16);
    if (id != kPluginId) throw fail("preset is for another plug-in ('" + fourCc(id) + "')");
    // A larger chunk is accepted and only its first 40 bytes are used, but the stated size and the
    // bytes present must both cover those 40. The header test above keeps the subtraction from
    // wrapping.
    const std::uint32_t chunkSize = getBigEndian(bytes, kHeaderSize - 4);
    if (chunkSize < kStateChunkSize || bytes.size() - kHeaderSize < kStateChunkSize)
        throw fail("truncated preset chunk");

    Preset preset;
    const std::string_view nameField = bytes.substr(28, kNameFieldSize);
    // Without a NUL in the field, find gives npos and the minimum cuts the name at 24 characters.
    preset.programName =
        std::string(nameField.substr(0, std::min(nameField.find('\0'), kProgramNameLength)));
    preset.values = decodeStateChunk(bytes.data() + kHeaderSize);
    return preset;
}

}  // namespace

Preset decodePreset(std::string_view bytes, const std::string& source) {
    // The magic is tested first, so a 40-byte file that begins with it is reported as truncated
    // instead of being read as a bare chunk.
    if (bytes.size() >= 4 && getBigEndian(bytes, 0) == kChunkMagic) return decodeFxp(bytes, source);
    if (bytes.size() == kStateChunkSize) {
        Preset preset;
        preset.values = decodeStateChunk(bytes.data());
        return preset;
    }
    throw CliError("cannot read preset " + source +
                   ": not a preset (neither an .fxp file nor a 40-byte chunk)");
}

std::string encodeBareChunk(const ParameterValues& values) {
    const StateChunk chunk = encodeStateChunk(values);
    return std::string(chunk.begin(), chunk.end());
}

std::string encodeFxp(const Preset& preset) {
    std::string out;
    putBigEndian(out, kChunkMagic);
    // 60 + 40 - 8 = 92: the magic and this field itself are left out.
    putBigEndian(out, static_cast<std::uint32_t>(kHeaderSize + kStateChunkSize - kSizeFieldEnd));
    putBigEndian(out, kChunkProgram);
    putBigEndian(out, kFormatVersion);
    putBigEndian(out, kPluginId);
    putBigEndian(out, kPluginVersion);
    putBigEndian(out, static_cast<std::uint32_t>(kParameterCount));
    // Cutting to 24 before padding to 28 leaves at least four NULs after the name.
    std::string name = preset.programName.substr(0, kProgramNameLength);
    name.resize(kNameFieldSize, '\0');
    out += name;
    putBigEndian(out, static_cast<std::uint32_t>(kStateChunkSize));
    out += encodeBareChunk(preset.values);
    return out;
}

Preset loadPreset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CliError("cannot read preset " + path + ": " + std::strerror(errno));
    // A preset is a few dozen bytes; anything far larger is not one.
    constexpr std::streamsize kLargestPreset = 1 << 16;
    // Asking for one byte above the limit exposes an oversized file without reading all of it. A
    // shorter file ends the read with eofbit and failbit, not badbit, and gcount gives its length.
    std::string bytes(static_cast<std::size_t>(kLargestPreset) + 1, '\0');
    in.read(bytes.data(), kLargestPreset + 1);
    if (in.bad()) throw CliError("cannot read preset " + path + ": " + std::strerror(errno));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > static_cast<std::size_t>(kLargestPreset))
        throw CliError("cannot read preset " + path + ": not a preset (file too large)");
    return decodePreset(bytes, path);
}

void savePreset(const std::string& path, const Preset& preset) {
    writeFileAtomically(path,
                        endsWithFxp(path) ? encodeFxp(preset) : encodeBareChunk(preset.values));
}

}  // namespace tandrel::cli
