// tandrel-demo-mix OUTPUT.wav: a ten-second stereo groove at 120 BPM (kick,
// bass, hats and a pad) synthesised from scratch, the same bits every run,
// written as 32-bit float at 44.1 kHz.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Synthesises a short stereo loop and writes it as a WAV file. One zeroed pair of channel buffers
// is shared: each instrument function walks the sample index, derives musical time from it and
// adds its signal on top of what is there. Oscillator phases, filter memories and the noise state
// are local to each function, so the instruments do not depend on each other. The finished mix is
// then scaled, interleaved to float and handed to libsndfile.
constexpr int kRate = 44100;
constexpr double kSeconds = 10.0;
constexpr double kBeat = 0.5;  // 120 BPM
constexpr double kPi = 3.141592653589793;
constexpr double kMixLevel = 0.85;  // peaks just under full scale

struct Stereo {
    std::vector<double> left, right;
    explicit Stereo(std::size_t n) : left(n), right(n) {}
    // Equal-power panning: the squared gains sum to 1, so the centre gives each side about 0.707.
    // A pan outside -1 to 1 would take the root of a negative number and put NaN in the mix.
    void add(std::size_t i, double v, double pan) {  // pan -1 left .. +1 right
        left[i] += v * std::sqrt(0.5 * (1.0 - pan));
        right[i] += v * std::sqrt(0.5 * (1.0 + pan));
    }
};

// Repeatable white noise in -1..1.
struct Noise {
    // The xorshift seed must not be zero, since zero maps to itself and the noise would be
    // constant.
    std::uint32_t state = 0x2545f491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Equal temperament around note 69 at 440 Hz: note 33 is three octaves lower, 55 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Band-limited enough for a demo: a saw with its corner softened.
double saw(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }

void kick(Stereo& mix, std::size_t n) {
    for (double start = 0.0; start < kSeconds; start += kBeat) {
        double phase = 0.0;
        const std::size_t first = static_cast<std::size_t>(start * kRate);
        // Each hit lasts 22050 samples, exactly one beat, so hits neither overlap nor leave a gap;
        // the test against n keeps the last one inside the buffer.
        for (std::size_t i = first; i < n && i < first + kRate / 2; ++i) {
            const double t = static_cast<double>(i - first) / kRate;
            const double hz = 48.0 + 110.0 * std::exp(-t / 0.035);
            // The pitch falls from 158 Hz towards 48 Hz, so phase is summed per sample;
            // multiplying the current frequency by t would give the wrong pitch during the sweep.
            phase += hz / kRate;
            const double body = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.22);
            const double click = std::exp(-t / 0.002) * 0.3;
            mix.add(i, 0.78 * (body + click), 0.0);
        }
    }
}

void bass(Stereo& mix, std::size_t n) {
    const int roots[4] = {33, 29, 36, 31};  // A1, F1, C2, G1: one per bar
    // Both carry over from note to note, so a new pitch continues the waveform instead of
    // restarting it.
    double phase = 0.0, low = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A bar is 2 s, so the ten seconds hold five bars and the last one returns to the first
        // root.
        const int bar = static_cast<int>(t / (4 * kBeat)) % 4;
        const double eighth = std::fmod(t, kBeat / 2);
        const bool offbeat = std::fmod(t, kBeat) >= kBeat / 2;
        // The octave jump falls on the second half of every other beat: from 0.75 to 1.0 s, then
        // 1.75 to 2.0 s.
        const int note = roots[bar] + (offbeat && std::fmod(t, 2 * kBeat) >= kBeat ? 12 : 0);
        phase += midiHz(note) / kRate;
        const double envelope = std::exp(-eighth / 0.12) * (offbeat ? 1.0 : 0.55);
        low += 0.08 * (saw(phase) - low);  // one-pole lowpass
        mix.add(i, 0.55 * envelope * low, 0.0);
    }
}

void hats(Stereo& mix, std::size_t n) {
    Noise noise;
    double previous = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double sixteenth = kBeat / 4;
        const double since = std::fmod(t, sixteenth);
        // Step 2, halfway through the beat, is the open hat with the longer decay; step 0 is
        // played at half level.
        const int step = static_cast<int>(t / sixteenth) % 4;
        const bool open = step == 2;
        const double envelope = std::exp(-since / (open ? 0.09 : 0.018)) * (step == 0 ? 0.5 : 1.0);
        const double white = noise.next();
        const double bright = white - previous;  // first difference: highs only
        previous = white;
        mix.add(i, 0.16 * envelope * bright, open ? 0.45 : -0.35);
    }
}

void pad(Stereo& mix, std::size_t n) {
    // One triad per bar, in step with the bass roots: A minor, F, C over G, and G.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    const double detune[2] = {0.9965, 1.0035};  // left and right voices apart
    double phases[3][2] = {};
    double lowL = 0.0, lowR = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int bar = static_cast<int>(t / (4 * kBeat)) % 4;
        const double inBar = std::fmod(t, 4 * kBeat);
        // Starts from zero at each bar line and rises with a 0.45 s time constant, while a
        // four-second sine moves the level between 0.5 and 1.
        const double swell =
            (1.0 - std::exp(-inBar / 0.45)) * (0.75 + 0.25 * std::sin(2 * kPi * 0.25 * t));
        double voice[2] = {0.0, 0.0};
        for (int v = 0; v < 3; ++v)
            for (int side = 0; side < 2; ++side) {
                // The factors put the sides about 6 cents below and above pitch; each note and
                // side needs its own phase for them to drift apart.
                phases[v][side] += midiHz(chords[bar][v]) * detune[side] / kRate;
                voice[side] += saw(phases[v][side]);
            }
        lowL += 0.05 * (voice[0] - lowL);
        lowR += 0.05 * (voice[1] - lowR);
        // Added directly, without the pan gains, because each side already has its own signal.
        mix.left[i] += 0.11 * swell * lowL;
        mix.right[i] += 0.11 * swell * lowR;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrel-demo-mix OUTPUT.wav\n");
        return 2;
    }
    const std::size_t n = static_cast<std::size_t>(kSeconds * kRate);
    Stereo mix(n);
    kick(mix, n);
    bass(mix, n);
    hats(mix, n);
    pad(mix, n);

    std::vector<float> frames(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        frames[2 * i] = static_cast<float>(kMixLevel * mix.left[i]);
        frames[2 * i + 1] = static_cast<float>(kMixLevel * mix.right[i]);
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        // With no handle to ask, a null argument makes libsndfile report the error of the failed
        // open.
        std::fprintf(stderr, "tandrel-demo-mix: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(n));
    // The close comes first in the condition so that it also runs after a short write; swapping
    // the operands would skip it. A failed close counts as a failed write.
    if (sf_close(file) != 0 || written != static_cast<sf_count_t>(n)) {
        std::fprintf(stderr, "tandrel-demo-mix: %s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
