#pragma once
// Fader ramp: the gain Fader x 2 is never applied as a step; each block moves
// linearly from the previous block's end value and reaches the new value on
// the block's last frame.

#include "core/lanes/LaneOps.h"

namespace tandrel {

struct FaderRamp {
    double faderGainPrev = 0.5;
    double faderGainNew = 0.5;

    // Runs on every block call, also one without frames.
    void blockStep(float fader) {
        faderGainPrev = faderGainNew;
        faderGainNew = static_cast<double>(fader) * 2.0;
    }

    // The gain of a frame whose share of the way still to go is w:
    // framesLeft / frameCount, where framesLeft counts the frames after it.
    template <class V>
    TANDREL_LANE_FORMULA static V rampGain(V w, V gainNew, V gainPrev) {
        return (lanes::broadcast<V>(1.0) - w) * gainNew + w * gainPrev;
    }

    // framesLeft counts the frames after the current one: N - 1 down to 0.
    double gain(double framesLeft, double frameCount) const {
        return rampGain(framesLeft / frameCount, faderGainNew, faderGainPrev);
    }
};

}  // namespace tandrel
