#pragma once
// The processor encodings of the kernel's block routines. Each is a set of
// schedules over the same formulas, and each gives the same bits; a kernel
// instance takes one at construction.

#include <vector>

#include "core/lanes/ProcessorFeatures.h"
#include "core/schedules/FusedBandPasses.h"
#include "core/schedules/OneFrameBands.h"
#include "core/schedules/PairedWindows.h"
#include "core/schedules/ShaperSchedules.h"
#include "core/schedules/StackedWindows.h"
#include "core/schedules/StaggeredBandPasses.h"

namespace tandrel {

enum class Encoding {
#if TANDREL_X86
    Sse2,    // every x86-64 processor, and the 32-bit builds
    Avx2,    // the same operations in their three-operand form, with 256-bit steps
    Avx512,  // AVX2's, with the input shaper in 512-bit steps
#else
    Neon,  // every 64-bit ARM processor
#endif
};

// Stereo pairs throughout: the schedules of SSE2 and of NEON are the same.
template <Encoding E>
struct PairEncoding {
    static constexpr Encoding kEncoding = E;
    using BandPasses = StaggeredBandPasses;
    using Windows = PairedWindows;
    using OneFrameBands = OneFrameBandsInPairs;
    using Shaper = ShaperInPairs;
};

#if TANDREL_X86

using Sse2Encoding = PairEncoding<Encoding::Sse2>;
// The encoding every processor of the build's architecture runs.
using BaselineEncoding = Sse2Encoding;

// 256-bit steps where two pairs of work are ready at once: the band network's
// first two passes, the two dynamics windows, the one-frame band network
// with each channel in two lanes, and the input shaper on two frames.
struct Avx2Encoding {
    static constexpr Encoding kEncoding = Encoding::Avx2;
    using BandPasses = FusedBandPasses;
    using Windows = StackedWindows;
    using OneFrameBands = OneFrameBandsDoubled;
    using Shaper = ShaperInQuads;
};

// AVX2's schedules; the input shaper, whose frames are independent, on four
// frames at once.
struct Avx512Encoding : Avx2Encoding {
    static constexpr Encoding kEncoding = Encoding::Avx512;
    using Shaper = ShaperInOctets;
};

inline const char* encodingName(Encoding e) {
    switch (e) {
    case Encoding::Sse2: return "Sse2";
    case Encoding::Avx2: return "Avx2";
    case Encoding::Avx512: return "Avx512";
    }
    return "";
}

inline bool encodingSupported(Encoding e) {
    switch (e) {
    case Encoding::Sse2: return true;
    case Encoding::Avx2: return processorHasAvx2();
    case Encoding::Avx512: return processorHasAvx512();
    }
    return false;
}

// The encodings this build runs on this processor, SSE2 first.
inline std::vector<Encoding> supportedEncodings() {
    std::vector<Encoding> encodings;
    for (const Encoding e : {Encoding::Sse2, Encoding::Avx2, Encoding::Avx512})
        if (encodingSupported(e)) encodings.push_back(e);
    return encodings;
}

inline Encoding fastestEncoding() {
    if (encodingSupported(Encoding::Avx512)) return Encoding::Avx512;
    return encodingSupported(Encoding::Avx2) ? Encoding::Avx2 : Encoding::Sse2;
}

#else

using NeonEncoding = PairEncoding<Encoding::Neon>;
using BaselineEncoding = NeonEncoding;

inline const char* encodingName(Encoding) { return "Neon"; }
inline bool encodingSupported(Encoding) { return true; }
inline std::vector<Encoding> supportedEncodings() { return {Encoding::Neon}; }
inline Encoding fastestEncoding() { return Encoding::Neon; }

#endif

}  // namespace tandrel
