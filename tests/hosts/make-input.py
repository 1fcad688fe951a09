#!/usr/bin/env python3
"""make-input.py PREFIX FRAMES RATE [PAD]

Writes the hosts' test input, the same samples four ways: PREFIX.f32 (raw
interleaved float32 stereo, for vst-render), PREFIX.wav (stereo float WAV,
followed by PAD frames of silence for a host that drops the file's last
frames) and PREFIX-L.wav, PREFIX-R.wav (mono float WAVs, one per channel, as an
Ardour session keeps them). The files are written here, not converted by
sox, which would round every float to 24 bits after the point of full scale.

Each channel is a DC offset with two sines, one low and one high, so that
every band of the crossover carries signal. The offsets keep every sample at
least 0.04 away from zero, so no input sample meets the denormal guard, whose
replacement value depends on the noise seed."""
import math
import struct
import sys

prefix, frames, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
pad = int(sys.argv[4]) if len(sys.argv) > 4 else 0

def channel(offset, low, high, phase_low, phase_high):
    return [offset + 0.1 * math.sin(2 * math.pi * low * i / rate + phase_low)
            + 0.06 * math.sin(2 * math.pi * high * i / rate + phase_high) for i in range(frames)]

left = channel(0.2, 110, 2500, 0.0, 0.3)
right = channel(-0.2, 165, 3700, 1.0, 0.7)

def write_wav(path, channels):
    data = b"".join(struct.pack(f"<{len(channels)}f", *frame) for frame in zip(*channels))
    block = 4 * len(channels)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                         3, len(channels), rate, rate * block, block, 32, b"data", len(data))
    with open(path, "wb") as out:
        out.write(header + data)

write_wav(prefix + ".wav", [left + [0.0] * pad, right + [0.0] * pad])
with open(prefix + ".f32", "wb") as out:
    out.write(b"".join(struct.pack("<2f", *frame) for frame in zip(left, right)))
write_wav(prefix + "-L.wav", [left])
write_wav(prefix + "-R.wav", [right])
