#pragma once
// StripKernel: the per-instance DSP state and the block routine that both
// shells call. It knows nothing of hosts: a shell snapshots the ten parameter
// values and the sample rate once per block and hands them over with the
// channel pointers.
//
// Threading: reset and process run on one thread at a time (the host's audio
// thread for process); neither allocates, locks or calls back into a shell.

#include <cstring>
#include <type_traits>

#include "core/BlockSettings.h"
#include "core/ChunkedBlock.h"
#include "core/KernelRules.h"
#include "core/OneFrameBlock.h"
#include "core/schedules/Encodings.h"
#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "core/stages/NoiseSource.h"
#include "core/stages/NonFiniteContainment.h"
#include "core/stages/StripState.h"
#include "params/ParameterTable.h"

namespace tandrel {

template <class Rules>
struct StripKernel : StripState {
    using FrameCount = typename Rules::FrameCount;
    using Settings = BlockSettings<Rules>;

    // The encoding of the block routines, for the instance's lifetime; by
    // default the fastest this processor runs. Every encoding gives the same bits.
    explicit StripKernel(Encoding encoding = fastestEncoding()) : encoding_(encoding) {}

    Encoding encoding() const { return encoding_; }

    // Every field to its initial value, then new seeds from the C library's rand().
    void reset() {
        *this = StripKernel{encoding_};
        NoiseSource::seedNoise(noiseStateL, noiseStateR);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, FrameCount n,
                 const Settings& settings) {
        dispatch(inL, inR, outL, outR, n, settings);
    }

    void process(const double* inL, const double* inR, double* outL, double* outR, FrameCount n,
                 const Settings& settings) requires Rules::kHasDoublePath {
        dispatch(inL, inR, outL, outR, n, settings);
    }

private:
    // The last block's design. It is a pure function of the settings, and the
    // section coefficients it wrote are still in place (containment clears
    // only filter memories), so while the settings stay bitwise the same it
    // is reused instead of recomputed. When they change, each split and the
    // dynamics are redesigned only if their own inputs changed bitwise.
    bool designed_ = false;
    ParameterValues designedValues_{};
    typename Rules::SampleRate designedRate_{};
    CrossoverInputs designedSplits_{};
    BlockDesign design_{};
    Encoding encoding_;

    template <class T>
    static bool sameBits(const T& a, const T& b) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    // The split's sections and one-pole coefficient, from `in` unless they
    // already are.
    void designSplit(Crossover& crossover, const SplitInputs& in, SplitInputs& designedFrom,
                     double& onePoleCoeff) {
        if (designed_ && sameBits(in, designedFrom)) return;
        onePoleCoeff = CrossoverDesign::designSplit(crossover, in);
        designedFrom = in;
    }

    const BlockDesign& blockDesign(const Settings& settings) {
        if (designed_ && sameBits(designedValues_, settings.values) &&
            sameBits(designedRate_, settings.sampleRate))
            return design_;
        const ParameterValues p = usableParameterValues(settings.values);
        const double sampleRate = static_cast<double>(settings.sampleRate);
        const double rateScale = sampleRate * kInverse44100;
        design_.clipSpan = Rules::clipSpan(rateScale);
        design_.eq.gains = CrossoverDesign::bandGains(p);
        const CrossoverInputs in = CrossoverDesign::splitInputs(p, sampleRate);
        designSplit(crossoverHigh, in.high, designedSplits_.high, design_.eq.onePoleHigh);
        designSplit(crossoverMid, in.mid, designedSplits_.mid, design_.eq.onePoleMid);
        designSplit(crossoverLow, in.low, designedSplits_.low, design_.eq.onePoleLow);
        // The dynamics design depends on Thresh and the rate alone.
        if (!designed_ || !sameBits(designedValues_[kThresh], settings.values[kThresh]) ||
            !sameBits(designedRate_, settings.sampleRate))
            design_.dyn = DynamicsDesign::make(p[kThresh], rateScale);
        design_.fader = p[kFader];
        designedValues_ = settings.values;
        designedRate_ = settings.sampleRate;
        designed_ = true;
        return design_;
    }

    // The block setup runs on every call; frames then take the one-frame
    // routine or the chunked one, in the instance's encoding. The AVX2 and
    // AVX-512 routines are compiled for their instruction sets as a whole;
    // the AVX-512 encoding differs from AVX2 only in the double path's
    // input shaper.
    template <class Sample>
    void dispatch(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, FrameCount n,
                  const Settings& settings) {
        const BlockDesign& d = blockDesign(settings);
        fader.blockStep(d.fader);
        if (n < 1) return;
#if TANDREL_X86
        if (encoding_ != Encoding::Sse2) {
            if (n == 1) {
                oneFrameAvx2(inL, inR, outL, outR, d);
                return;
            }
            if constexpr (std::is_same_v<Sample, double>) {
                if (encoding_ == Encoding::Avx512) {
                    chunkedAvx512(inL, inR, outL, outR, n, d);
                    return;
                }
            }
            chunkedAvx2(inL, inR, outL, outR, n, d);
            return;
        }
#endif
        if (n == 1)
            runOneFrame<BaselineEncoding, Rules>(*this, inL, inR, outL, outR, d);
        else
            runChunkedBlock<BaselineEncoding, Rules>(*this, inL, inR, outL, outR, n, d);
    }

#if TANDREL_X86

    template <class Sample>
    __attribute__((target("avx2"), flatten)) void chunkedAvx2(const Sample* inL, const Sample* inR,
                                                              Sample* outL, Sample* outR,
                                                              FrameCount n, const BlockDesign& d) {
        runChunkedBlock<Avx2Encoding, Rules>(*this, inL, inR, outL, outR, n, d);
    }

    // The double path with AVX2's schedules but for the input shaper's. The
    // single-precision path, which has no shaper, takes AVX2's routine.
    template <class Sample>
    __attribute__((target("avx2,avx512f,avx512dq"), flatten)) void chunkedAvx512(
        const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, FrameCount n,
        const BlockDesign& d) {
        runChunkedBlock<Avx512Encoding, Rules>(*this, inL, inR, outL, outR, n, d);
    }

    // A one-frame block has no second frame to shape beside its first: the
    // AVX-512 encoding runs AVX2's.
    template <class Sample>
    __attribute__((target("avx2"), flatten)) void oneFrameAvx2(const Sample* inL, const Sample* inR,
                                                               Sample* outL, Sample* outR,
                                                               const BlockDesign& d) {
        runOneFrame<Avx2Encoding, Rules>(*this, inL, inR, outL, outR, d);
    }
#endif
};

}  // namespace tandrel
