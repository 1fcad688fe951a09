#pragma once
// Loudness by ITU-R BS.1770 (libebur128): integrated loudness and true peak,
// and for --stats the loudness range and sample peak, of the audio one side
// of the render sees.

#include <ebur128.h>

#include <cstdint>

namespace tandrel::cli {

// Levels in dB (LUFS, dBTP, dBFS; the range in LU); -inf for silence or for
// audio too short to be gated.
struct LoudnessFigures {
    double integrated = 0.0;
    double truePeak = 0.0;
    double range = 0.0;
    double samplePeak = 0.0;
};

class LoudnessMeter {
public:
    // `withStats` adds the loudness range and the sample peak.
    LoudnessMeter(int channels, int sampleRate, bool withStats);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* interleaved, std::int64_t frames);
    void add(const double* interleaved, std::int64_t frames);

    LoudnessFigures figures() const;

private:
    ebur128_state* state_;
    int channels_;
    bool withStats_;
};

}  // namespace tandrel::cli
