#pragma once
// The saved state chunk: exactly the ten parameter floats in index order,
// 40 bytes in the machine's native (little-endian) byte order. No header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "params/ParameterTable.h"

namespace tandrel {

inline constexpr std::size_t kStateChunkSize = kParameterCount * sizeof(float);

using StateChunk = std::array<std::uint8_t, kStateChunkSize>;

inline StateChunk encodeStateChunk(const ParameterValues& values) {
    StateChunk chunk{};
    std::memcpy(chunk.data(), values.data(), kStateChunkSize);
    return chunk;
}

// A restored value is clamped into 0..1; a NaN passes both tests and is kept.
inline float clampRestoredValue(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

// Reads the first 40 bytes at `data`; the caller guarantees that many.
inline ParameterValues decodeStateChunk(const void* data) {
    ParameterValues values;
    std::memcpy(values.data(), data, kStateChunkSize);
    for (float& v : values) v = clampRestoredValue(v);
    return values;
}

}  // namespace tandrel
