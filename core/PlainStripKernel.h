/*
 * Runs a stereo block through the whole chain with nothing cached between calls: each call
 * replaces unusable parameters, designs the filters and dynamics, and moves the fader on before
 * any frame is touched. Every frame then passes input guard, band network, dynamics, fader gain
 * and clipper, and in single precision the dither. Filter memories, dynamics, held samples, clip
 * flags and noise states carry over from frame to frame and block to block, so blocks must arrive
 * in stream order. A containment pass over that state closes each block that has frames.
 */
#pragma once
// The plain form of the kernel: one frame at a time, left then right, every
// stage's formulas on one channel's doubles, the block design at every call
// and frexp and ldexp in the dither. It is the oracle the optimised
// StripKernel is checked against bit for bit, and the baseline it is
// measured against.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/BlockSettings.h"
#include "core/KernelRules.h"
#include "core/stages/BandNetwork.h"
#include "core/stages/CrossoverDesign.h"
#include "core/stages/Dynamics.h"
#include "core/stages/InputConditioning.h"
#include "core/stages/NoiseSource.h"
#include "core/stages/NonFiniteContainment.h"
#include "core/stages/OutputClipper.h"
#include "core/stages/StripState.h"
#include "params/ParameterTable.h"

namespace tandrel {

// Adds no fields to StripState, so nothing here remembers an earlier design and equal settings are
// still designed again.
template <class Rules>
struct PlainStripKernel : StripState {
    using FrameCount = typename Rules::FrameCount;
    using Settings = BlockSettings<Rules>;

    // Seeding comes last because the assignment overwrites the noise states along with everything
    // else.
    void reset() {
        *this = PlainStripKernel{};
        NoiseSource::seedNoise(noiseStateL, noiseStateR);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, FrameCount n,
                 const Settings& settings) {
        processBlock(inL, inR, outL, outR, n, settings);
    }

    void process(const double* inL, const double* inR, double* outL, double* outR, FrameCount n,
                 const Settings& settings) requires Rules::kHasDoublePath {
        processBlock(inL, inR, outL, outR, n, settings);
    }

private:
    template <class Sample>
    void processBlock(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                      FrameCount n, const Settings& settings) {
        constexpr bool kDoublePath = std::is_same_v<Sample, double>;
        const ParameterValues p = usableParameterValues(settings.values);
        const double sampleRate = static_cast<double>(settings.sampleRate);
        const double rateScale = sampleRate * kInverse44100;
        const std::int32_t clipSpan = Rules::clipSpan(rateScale);
        // The section coefficients go into the three crossovers themselves; eq carries the
        // one-pole coefficients and band gains.
        const BandNetworkDesign eq =
            CrossoverDesign::design(p, sampleRate, crossoverHigh, crossoverMid, crossoverLow);
        const DynamicsDesign dyn = DynamicsDesign::make(p[kThresh], rateScale);
        // Stepped ahead of the empty-block return, so a call with n = 0 still advances the fader.
        fader.blockStep(p[kFader]);
        if (n < 1) return;

        const double frameCount = static_cast<double>(n);
        for (FrameCount i = 0; i < n; ++i) {
            // Both inputs are read before either output is written, so a frame survives processing
            // in place.
            double sampleL = static_cast<double>(inL[i]);
            double sampleR = static_cast<double>(inR[i]);

            sampleL = InputConditioning::guard(sampleL, noiseStateL);
            sampleR = InputConditioning::guard(sampleR, noiseStateR);
            if constexpr (kDoublePath) {
                sampleL = InputConditioning::shape(sampleL);
                sampleR = InputConditioning::shape(sampleR);
            }

            sampleL = BandNetwork::step<LeftChannel>(crossoverHigh, crossoverMid, crossoverLow, eq,
                                                     sampleL);
            sampleR = BandNetwork::step<RightChannel>(crossoverHigh, crossoverMid, crossoverLow, eq,
                                                      sampleR);

            // Takes both channels at once and changes them in place, so both must have left the
            // band network by now.
            Dynamics::step(dynamics, dyn, sampleL, sampleR);

            // The first argument counts the frames still to come: with n = 4 it runs 3, 2, 1, 0,
            // and a one-frame block gets (0, 1).
            const double gain = fader.gain(static_cast<double>(n - 1 - i), frameCount);
            sampleL = sampleL * gain;
            sampleR = sampleR * gain;

            sampleL = OutputClipper::step(sampleL, noiseStateL, clipSpan, heldSampleL, clippedHighL,
                                          clippedLowL);
            sampleR = OutputClipper::step(sampleR, noiseStateR, clipSpan, heldSampleR, clippedHighR,
                                          clippedLowR);

            // Guard and clipper share this frame's noise values; advancing them here gives the
            // dither the next ones. Moving this call would change the output bits.
            NoiseSource::endOfFrame(noiseStateL, noiseStateR);
            if constexpr (kDoublePath) {
                outL[i] = sampleL;
                outR[i] = sampleR;
            } else {
                outL[i] = Rules::Dither::plain(sampleL, noiseStateL);
                outR[i] = Rules::Dither::plain(sampleR, noiseStateR);
            }
        }
        // Runs once after the loop, so a state that overflows mid-block stays so until the block
        // ends.
        recoverNonFiniteState(*this);
    }
};

}  // namespace tandrel
