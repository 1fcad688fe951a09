#pragma once
// StripKernel: the per-instance DSP state and the block routine that both
// shells call. It knows nothing of hosts: a shell snapshots the ten parameter
// values and the sample rate once per block and hands them over with the
// channel pointers.
//
// Threading: reset and process run on one thread at a time (the host's audio
// thread for process); neither allocates, locks or calls back into a shell.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/BandNetwork.h"
#include "core/CrossoverDesign.h"
#include "core/Dynamics.h"
#include "core/FaderRamp.h"
#include "core/InputConditioning.h"
#include "core/KernelRules.h"
#include "core/NoiseDither.h"
#include "core/OutputClipper.h"
#include "params/ParameterTable.h"

namespace tandrel {

// What a shell hands the kernel once per block.
template <class Rules>
struct BlockSettings {
    ParameterValues values;
    typename Rules::SampleRate sampleRate;
};

template <class Rules>
struct StripKernel {
    using FrameCount = typename Rules::FrameCount;
    using Settings = BlockSettings<Rules>;

    static constexpr double kInverse44100 = 2.2675736961451248e-05;

    // State, in its fixed group order.
    Crossover crossoverHigh, crossoverMid, crossoverLow;
    DynamicsState dynamics;
    double heldSampleL = 0.0;
    bool clippedHighL = false, clippedLowL = false;
    double heldSampleR = 0.0;
    bool clippedHighR = false, clippedLowR = false;
    FaderRamp fader;
    std::uint32_t noiseStateL = 0, noiseStateR = 0;

    // Every field to its initial value, then new seeds from the C library's rand().
    void reset() {
        *this = StripKernel{};
        NoiseDither::seedNoise(noiseStateL, noiseStateR);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, FrameCount n,
                 const Settings& settings) {
        processBlock(inL, inR, outL, outR, n, settings);
    }

    void process(const double* inL, const double* inR, double* outL, double* outR,
                 FrameCount n, const Settings& settings)
        requires Rules::kHasDoublePath
    {
        processBlock(inL, inR, outL, outR, n, settings);
    }

private:
    // The block's own copy of the parameters: a non-finite value stands for
    // its default, while the shell keeps what the host wrote.
    static ParameterValues usableValues(const ParameterValues& values) {
        ParameterValues usable = values;
        for (std::size_t i = 0; i < kParameterCount; ++i)
            if (!std::isfinite(usable[i])) usable[i] = kParameters[i].defaultValue;
        return usable;
    }

    template <class Sample>
    void processBlock(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                      FrameCount n, const Settings& settings) {
        constexpr bool kDoublePath = std::is_same_v<Sample, double>;
        const ParameterValues p = usableValues(settings.values);
        const double sampleRate = static_cast<double>(settings.sampleRate);
        const double rateScale = sampleRate * kInverse44100;
        const std::int32_t clipSpan = Rules::clipSpan(rateScale);
        const BandNetworkDesign eq =
            CrossoverDesign::design(p, sampleRate, crossoverHigh, crossoverMid, crossoverLow);
        const DynamicsDesign dyn = DynamicsDesign::make(p[kThresh], rateScale);
        fader.blockStep(p[kFader]);
        if (n < 1) return;

        const double frameCount = static_cast<double>(n);
        for (FrameCount i = 0; i < n; ++i) {
            double sampleL = static_cast<double>(inL[i]);
            double sampleR = static_cast<double>(inR[i]);

            sampleL = InputConditioning::guard(sampleL, noiseStateL);
            sampleR = InputConditioning::guard(sampleR, noiseStateR);
            if constexpr (kDoublePath) {
                sampleL = InputConditioning::shape(sampleL);
                sampleR = InputConditioning::shape(sampleR);
            }

            sampleL = BandNetwork::step<LeftChannel>(crossoverHigh, crossoverMid, crossoverLow,
                                                     eq, sampleL);
            sampleR = BandNetwork::step<RightChannel>(crossoverHigh, crossoverMid,
                                                      crossoverLow, eq, sampleR);

            Dynamics::step(dynamics, dyn, sampleL, sampleR);

            const double gain = fader.gain(static_cast<double>(n - 1 - i), frameCount);
            sampleL = sampleL * gain;
            sampleR = sampleR * gain;

            sampleL = OutputClipper::step(sampleL, noiseStateL, clipSpan, heldSampleL,
                                          clippedHighL, clippedLowL);
            sampleR = OutputClipper::step(sampleR, noiseStateR, clipSpan, heldSampleR,
                                          clippedHighR, clippedLowR);

            NoiseDither::endOfFrame(noiseStateL, noiseStateR);
            if constexpr (kDoublePath) {
                outL[i] = sampleL;
                outR[i] = sampleR;
            } else {
                outL[i] = Rules::dither(sampleL, noiseStateL);
                outR[i] = Rules::dither(sampleR, noiseStateR);
            }
        }
        recoverNonFiniteState();
    }

    // Absurd inputs can overflow a state group; it starts afresh so the next
    // block is clean again.
    void recoverNonFiniteState() {
        for (Crossover* c : {&crossoverHigh, &crossoverMid, &crossoverLow}) {
            if (!memoriesFinite(*c)) {
                clearMemories(crossoverHigh);
                clearMemories(crossoverMid);
                clearMemories(crossoverLow);
                break;
            }
        }
        if (!dynamics.isFinite()) dynamics = DynamicsState{};
        if (!std::isfinite(heldSampleL) || !std::isfinite(heldSampleR)) {
            heldSampleL = heldSampleR = 0.0;
            clippedHighL = clippedLowL = clippedHighR = clippedLowR = false;
        }
    }

    static bool memoriesFinite(const Crossover& c) {
        for (const BiquadSection& s : c.sections)
            if (!std::isfinite(s.s1L) || !std::isfinite(s.s2L) || !std::isfinite(s.s1R) ||
                !std::isfinite(s.s2R))
                return false;
        return std::isfinite(c.onePoleL) && std::isfinite(c.onePoleR);
    }

    static void clearMemories(Crossover& c) {
        for (BiquadSection& s : c.sections) s.s1L = s.s2L = s.s1R = s.s2R = 0.0;
        c.onePoleL = c.onePoleR = 0.0;
    }
};

}  // namespace tandrel
