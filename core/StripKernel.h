#pragma once
// StripKernel: the per-instance DSP state and the block routine that both
// shells call. It knows nothing of hosts: a shell snapshots the ten parameter
// values and the sample rate once per block and hands them over with the
// channel pointers.
//
// Threading: reset and process run on one thread at a time (the host's audio
// thread for process); neither allocates, locks or calls back into a shell.
//
// A block runs in chunks of up to kChunkFrames frames, stage by stage: the
// noise sequence, input and guard, each pass of the band network, the
// dynamics, then fader, clipper, dither and output. Left and right travel as
// the two lanes of one register (StereoLanes.h). Every input of a chunk is
// read before any output of it is written, so in-place buffers behave.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/BandNetwork.h"
#include "core/CrossoverDesign.h"
#include "core/Dynamics.h"
#include "core/FaderRamp.h"
#include "core/InputConditioning.h"
#include "core/KernelRules.h"
#include "core/NoiseDither.h"
#include "core/NonFiniteContainment.h"
#include "core/OutputClipper.h"
#include "core/ProcessorFeatures.h"
#include "core/StereoLanes.h"
#include "core/StripState.h"
#include "params/ParameterTable.h"

namespace tandrel {

// Whether blocks run the AVX2 encoding of the block routine; read once from
// the processor. Tests clear it to run the SSE2 form on any machine. Windows
// builds keep to SSE2: the compiler cannot align the stack there for the
// 256-bit registers the AVX2 form spills.
#if defined(_WIN32)
inline bool kernelUsesAvx2 = false;
#else
inline bool kernelUsesAvx2 = processorHasAvx2();
#endif

// What a shell hands the kernel once per block.
template <class Rules>
struct BlockSettings {
    ParameterValues values;
    typename Rules::SampleRate sampleRate;
};

template <class Rules>
struct StripKernel : StripState {
    using FrameCount = typename Rules::FrameCount;
    using Settings = BlockSettings<Rules>;

    static constexpr std::size_t kChunkFrames = 128;

    // Every field to its initial value, then new seeds from the C library's rand().
    void reset() {
        *this = StripKernel{};
        NoiseDither::seedNoise(noiseStateL, noiseStateR);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, FrameCount n,
                 const Settings& settings) {
        dispatch(inL, inR, outL, outR, n, settings);
    }

    void process(const double* inL, const double* inR, double* outL, double* outR,
                 FrameCount n, const Settings& settings)
        requires Rules::kHasDoublePath
    {
        dispatch(inL, inR, outL, outR, n, settings);
    }

private:
    struct BlockDesign {
        std::int32_t clipSpan;
        BandNetworkDesign eq;
        DynamicsDesign dyn;
        float fader;
    };

    // The last block's design. It is a pure function of the settings, and the
    // section coefficients it wrote are still in place, so while the settings
    // stay bitwise the same it is reused instead of recomputed.
    bool designed_ = false;
    ParameterValues designedValues_{};
    typename Rules::SampleRate designedRate_{};
    BlockDesign design_{};

    const BlockDesign& blockDesign(const Settings& settings) {
        if (designed_ &&
            std::memcmp(designedValues_.data(), settings.values.data(), sizeof designedValues_) == 0 &&
            std::memcmp(&designedRate_, &settings.sampleRate, sizeof designedRate_) == 0)
            return design_;
        const ParameterValues p = usableParameterValues(settings.values);
        const double sampleRate = static_cast<double>(settings.sampleRate);
        const double rateScale = sampleRate * kInverse44100;
        design_.clipSpan = Rules::clipSpan(rateScale);
        design_.eq =
            CrossoverDesign::design(p, sampleRate, crossoverHigh, crossoverMid, crossoverLow);
        design_.dyn = DynamicsDesign::make(p[kThresh], rateScale);
        design_.fader = p[kFader];
        designedValues_ = settings.values;
        designedRate_ = settings.sampleRate;
        designed_ = true;
        return design_;
    }

    // The dynamics windows, in registers while frames run.
    template <bool kWide>
    using Windows = std::conditional_t<kWide, DynamicsWide, DynamicsLanes>;

    // The block setup runs on every call; frames then take one of two block
    // routines, each compiled twice: for SSE2, which every x86-64 processor
    // has, and with the AVX2 instruction set's three-operand encoding of the
    // same operations (no fused multiply-add), chosen by the processor at run
    // time. Both give the same bits. A block of one frame, common with
    // sample-accurate automation, has a routine of its own without the
    // chunks' buffers and loops.
    template <class Sample>
    void dispatch(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                  FrameCount n, const Settings& settings) {
        const BlockDesign& d = blockDesign(settings);
        fader.blockStep(d.fader);
        if (n < 1) return;
#if !defined(_WIN32)
        if (kernelUsesAvx2) {
            if (n == 1)
                processOneFrameAvx2(inL, inR, outL, outR, d);
            else
                processFramesAvx2(inL, inR, outL, outR, n, d);
            return;
        }
#endif
        if (n == 1)
            processOneFrame<Sample, false>(inL, inR, outL, outR, d);
        else
            processFrames<Sample, false>(inL, inR, outL, outR, n, d);
    }

    template <class Sample>
    __attribute__((target("avx2"), flatten)) void processFramesAvx2(
        const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, FrameCount n,
        const BlockDesign& d) {
        processFrames<Sample, true>(inL, inR, outL, outR, n, d);
    }

    template <class Sample>
    __attribute__((target("avx2"), flatten)) void processOneFrameAvx2(
        const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, const BlockDesign& d) {
        processOneFrame<Sample, true>(inL, inR, outL, outR, d);
    }

    template <class Sample, bool kWide>
    void processFrames(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                       FrameCount n, const BlockDesign& d) {
        using lanes::Pair;
        constexpr bool kDoublePath = std::is_same_v<Sample, double>;
        // The dynamics windows live in registers for the whole block.
        Windows<kWide> dyn(dynamics);
        OutputClipperLanes clipper(heldSampleL, clippedHighL, clippedLowL, heldSampleR,
                                   clippedHighR, clippedLowR);
        // noise[i] holds the states before frame i of the chunk, noise[i + 1]
        // after it. Each frame's states are drawn as the frame is guarded:
        // on the single-precision path within the band network's first loop,
        // where their integer recurrence overlaps the filters' floating-point
        // work instead of holding up the chunk's start; on the double path
        // beside the input shaper's library calls.
        alignas(16) Pair work[kChunkFrames];
        alignas(16) Pair noise[kChunkFrames + 1];
        alignas(16) double gains[kChunkFrames + 1];
        NoiseDither::Sequence sequence{noiseStateL, noiseStateR};
        noise[0] = sequence.current();

        const Pair frameCount = lanes::both(static_cast<double>(n));
        const Pair gainNew = lanes::both(fader.faderGainNew);
        const Pair gainPrev = lanes::both(fader.faderGainPrev);
        bool bandsMarkedFinite = true;  // the memories as the last chunk left them
        for (FrameCount start = 0; start < n;) {
            const std::size_t m = std::min(kChunkFrames, static_cast<std::size_t>(n - start));
            const auto guardFrame = [&](std::size_t i) {
                work[i] = InputConditioning::guard(
                    lanes::pair(static_cast<double>(inL[start + i]),
                                static_cast<double>(inR[start + i])),
                    noise[i]);
                noise[i + 1] = sequence.next();
            };
            if constexpr (kDoublePath) {
                for (std::size_t i = 0; i < m; ++i) {
                    guardFrame(i);
                    work[i] = lanes::pair(InputConditioning::shape(lanes::left(work[i])),
                                          InputConditioning::shape(lanes::right(work[i])));
                }
            }
            // The fader's ramp, two frames to a division.
            for (std::size_t i = 0; i < m; i += 2) {
                const double framesLeft =
                    static_cast<double>(n - 1 - (start + static_cast<FrameCount>(i)));
                const Pair w = lanes::pair(framesLeft, framesLeft - 1.0) / frameCount;
                _mm_storeu_pd(gains + i, (lanes::both(1.0) - w) * gainNew + w * gainPrev);
            }

            const auto beforeBands = [&](std::size_t i) {
                if constexpr (!kDoublePath) guardFrame(i);
            };
            if constexpr (kWide)
                bandsMarkedFinite = BandNetworkWide::run(work, m, d.eq, crossoverHigh,
                                                         crossoverMid, crossoverLow, beforeBands);
            else
                bandsMarkedFinite = BandNetworkLanes::run(work, m, d.eq, crossoverHigh,
                                                          crossoverMid, crossoverLow, beforeBands);
            dyn.run(work, m, d.dyn);

            for (std::size_t i = 0; i < m; ++i) {
                const Pair y = clipper.step(work[i] * lanes::both(gains[i]), noise[i], d.clipSpan);
                if constexpr (kDoublePath) {
                    outL[start + i] = lanes::left(y);
                    outR[start + i] = lanes::right(y);
                } else {
                    Rules::Dither::pair(y, noise[i + 1], outL + start + i, outR + start + i);
                }
            }
            noise[0] = noise[m];
            start += static_cast<FrameCount>(m);
        }
        noiseStateL = sequence.l;
        noiseStateR = sequence.r;
        finishBlock(dyn, clipper, bandsMarkedFinite);
    }

    // A block of one frame. The filter memories and the clipper's held
    // samples stay where they are: each is read and written once. The
    // dynamics state is read first, so its loads are done long before the
    // sample reaches that stage.
    template <class Sample, bool kWide>
    void processOneFrame(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                         const BlockDesign& d) {
        using lanes::Pair;
        Windows<kWide> dyn(dynamics);
        static_assert(offsetof(StripState, noiseStateR) == offsetof(StripState, noiseStateL) + 4);
        NoiseDither::PairedSequence sequence(&noiseStateL);
        const Pair noise = sequence.current();
        Pair x = InputConditioning::guardAlone(
            lanes::pair(static_cast<double>(inL[0]), static_cast<double>(inR[0])), noise);
        if constexpr (std::is_same_v<Sample, double>)
            x = lanes::pair(InputConditioning::shape(lanes::left(x)),
                            InputConditioning::shape(lanes::right(x)));
        Pair sum = _mm_setzero_pd();
        using Bands = std::conditional_t<kWide, BandNetworkWide, BandNetworkLanes>;
        x = Bands::frameInPlace(d.eq, crossoverHigh, crossoverMid, crossoverLow, x, sum);
        x = dyn.frame(x, typename Windows<kWide>::Block(d.dyn));
        // The state is written back as soon as each part is final, ahead of
        // the dither at the end of the frame's chain, so that little is left
        // waiting behind the chain when the next block comes.
        dyn.store(dynamics);
        const bool marked = lanes::markedFinite(lanes::finiteMark(sum)) && dyn.markedFinite();
        const Pair after = sequence.next();
        sequence.store(&noiseStateL);
        const Pair y = clipOneFrame(x * lanes::both(fader.gain(0.0, 1.0)), noise, d.clipSpan);
        if (!(marked && allFinite({heldSampleL, heldSampleR}))) recoverNonFiniteState(*this);
        if constexpr (std::is_same_v<Sample, double>) {
            outL[0] = lanes::left(y);
            outR[0] = lanes::right(y);
        } else {
            Rules::Dither::pair(y, after, outL, outR);
        }
    }

    // The clipper on a block's one frame. A frame with neither channel
    // clipped, before or now, leaves the flags as they are and moves only
    // the held samples.
    lanes::Pair clipOneFrame(lanes::Pair x, lanes::Pair noise, std::int32_t clipSpan) {
        if (!(clippedHighL | clippedLowL | clippedHighR | clippedLowR) &&
            OutputClipperLanes::within(x)) {
            const lanes::Pair y = lanes::pair(heldSampleL, heldSampleR);
            heldSampleL = lanes::left(x);
            heldSampleR = lanes::right(x);
            return OutputClipperLanes::release(y, x);
        }
        OutputClipperLanes clipper(heldSampleL, clippedHighL, clippedLowL, heldSampleR,
                                   clippedHighR, clippedLowR);
        const lanes::Pair y = clipper.step(x, noise, clipSpan);
        clipper.store(heldSampleL, clippedHighL, clippedLowL, heldSampleR, clippedHighR,
                      clippedLowR);
        return y;
    }

    // Writes the dynamics and clipper registers back. The containment's
    // quick test runs on the registers the state came from; only when it
    // fails is the state itself checked, group by group.
    template <class DynamicsWindows>
    void finishBlock(const DynamicsWindows& dyn, const OutputClipperLanes& clipper,
                     bool bandsMarkedFinite) {
        dyn.store(dynamics);
        clipper.store(heldSampleL, clippedHighL, clippedLowL, heldSampleR, clippedHighR,
                      clippedLowR);
        if (!(bandsMarkedFinite && dyn.markedFinite() && clipper.markedFinite()))
            recoverNonFiniteState(*this);
    }
};

}  // namespace tandrel
