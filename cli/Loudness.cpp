/*
 * Measures loudness and peaks by feeding interleaved audio to a libebur128 state that the meter
 * owns from construction to destruction. Blocks accumulate through either overload of add, and
 * figures() reads the results so far without resetting them.
 */
#include "cli/Loudness.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tandrel::cli {
namespace {

// The logarithm is taken of positive values alone, so a silent peak of 0 gives -inf; 0.5 gives
// about -6.02 dB.
double decibels(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -INFINITY; }

}  // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, bool withStats)
    : state_(ebur128_init(
          static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
          EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | (withStats ? EBUR128_MODE_LRA : 0))),
      channels_(channels),
      withStats_(withStats) {
    if (!state_) throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state_); }

void LoudnessMeter::add(const float* interleaved, std::int64_t frames) {
    ebur128_add_frames_float(state_, interleaved, static_cast<std::size_t>(frames));
}

void LoudnessMeter::add(const double* interleaved, std::int64_t frames) {
    ebur128_add_frames_double(state_, interleaved, static_cast<std::size_t>(frames));
}

LoudnessFigures LoudnessMeter::figures() const {
    LoudnessFigures f;
    // Silence and audio shorter than one gating block come back as -HUGE_VAL.
    if (ebur128_loudness_global(state_, &f.integrated) != EBUR128_SUCCESS ||
        !std::isfinite(f.integrated))
        f.integrated = -INFINITY;
    double truePeak = 0.0, samplePeak = 0.0;
    // The loudest channel decides: peaks of 0.5 and 0.25 report 0.5.
    for (int c = 0; c < channels_; ++c) {
        double tp = 0.0, sp = 0.0;
        ebur128_true_peak(state_, static_cast<unsigned>(c), &tp);
        ebur128_sample_peak(state_, static_cast<unsigned>(c), &sp);
        truePeak = std::max(truePeak, tp);
        samplePeak = std::max(samplePeak, sp);
    }
    f.truePeak = decibels(truePeak);
    f.samplePeak = decibels(samplePeak);
    // The range is queried just when its mode was requested at construction; otherwise it keeps
    // its default of 0.
    if (withStats_ && ebur128_loudness_range(state_, &f.range) != EBUR128_SUCCESS) f.range = 0.0;
    return f;
}

}  // namespace tandrel::cli
