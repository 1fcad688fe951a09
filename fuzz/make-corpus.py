#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under fuzz/corpus/TARGET/.

The plug-in and unit targets read their input through libFuzzer's
FuzzedDataProvider: choices (integers, flags, probabilities) are taken from
the end of the input, byte strings from its front. `Choices` builds such an
input from the calls a target makes, in the order it makes them, so each
seed below reads as the session it starts: a few steps that reach the
processing paths, which the fuzzer then varies. The other seeds are files
and command lines as they are.

    python3 fuzz/make-corpus.py
"""

import math
import os
import struct
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


class Choices:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order consumed

    def integer(self, lo, hi, value, bits=64):
        span, raw, count = hi - lo, value - lo, 0
        while count * 8 < bits and (span >> (count * 8)) > 0:
            count += 1
        self.back += raw.to_bytes(count, "big") if count else b""
        return self

    def flag(self, value):
        return self.integer(0, 255, int(value), 8)

    def probability32(self, p):
        return self.integer(0, 2**32 - 1, round(p * (2**32 - 1)), 32)

    def bits32(self, value):
        return self.integer(0, 2**32 - 1, value, 32)

    def float_bits(self, x):
        return self.bits32(struct.unpack("<I", struct.pack("<f", x))[0])

    def double_in(self, lo, hi, x):
        p = (x - lo) / (hi - lo)
        return self.integer(0, 2**64 - 1, round(p * (2**64 - 1)), 64)

    def raw(self, data):
        self.front += data
        return self

    def text(self, s):
        self.front += s.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, name, data):
    os.makedirs(os.path.join(ROOT, target), exist_ok=True)
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


# vst_dispatcher: the steps of LLVMFuzzerTestOneInput.
class VstSession(Choices):
    DISPATCH, SET_PARAMETER, PROCESS_FLOAT, PROCESS_DOUBLE, CHUNK_ROUND_TRIP = 0, 1, 2, 3, 4

    def __init__(self):
        super().__init__()
        self.integer(0, 3, 1).flag(True)  # seed, entry VSTPluginMain

    def dispatch(self, opcode, index=0, value=0, typical_opt=None):
        self.integer(0, 6, self.DISPATCH)
        self.flag(True).integer(0, 80, opcode)
        self.flag(True).integer(-2, 11, index)
        self.flag(True).integer(-2, 4096, value)
        if typical_opt is None:
            self.integer(0, 3, 0).probability32(0.0)
        else:
            self.integer(0, 3, 1).integer(0, 12, typical_opt)
        return self

    def set_parameter(self, index, value):
        self.integer(0, 6, self.SET_PARAMETER)
        return self.flag(True).integer(-2, 11, index).flag(True).probability32(value)

    def process(self, double, frames, layout, gain=0.8, seed=12345):
        self.integer(0, 6, self.PROCESS_DOUBLE if double else self.PROCESS_FLOAT)
        if frames == 1:
            self.integer(0, 4, 0)
        else:
            self.integer(0, 4, 2).integer(0, 1100, frames)
        self.integer(0, 2, layout).integer(0, 32, 0)
        return self.flag(True).double_in(0.0, 4.0, gain).bits32(seed)

    def chunk_round_trip(self):
        return self.integer(0, 6, self.CHUNK_ROUND_TRIP)


def vst_seeds():
    rate_48000, rate_96000 = 6, 7
    s = VstSession()
    s.dispatch(10, typical_opt=rate_48000).set_parameter(8, 0.3).set_parameter(0, 0.7)
    s.process(False, 300, 0).process(True, 64, 1).chunk_round_trip().dispatch(7, index=8)
    write("vst_dispatcher", "rate-thresh-blocks", s.bytes())

    s = VstSession()
    for _ in range(4):
        s.process(False, 1, 2, gain=2.5)
    s.dispatch(45).dispatch(5).dispatch(8, index=3).process(True, 1, 0)
    write("vst_dispatcher", "one-frame-blocks", s.bytes())

    s = VstSession()
    s.dispatch(43, value=256, typical_opt=rate_96000).set_parameter(9, 1.0).set_parameter(3, 0.0)
    s.process(True, 700, 2, gain=3.9).dispatch(1).flag(False).process(False, 129, 0)  # reopened as main
    write("vst_dispatcher", "reopen-long-blocks", s.bytes())


# au_unit: the steps of LLVMFuzzerTestOneInput.
class AuSession(Choices):
    SET_PROPERTY, GET_PROPERTY, PARAMETER, CLASS_INFO, SCHEDULE, INITIALIZE, RESET, RENDER = range(8)
    SIZES = [0, 1, 4, 8, 8, 16, 40, 88, 4]  # anySize's table on a 64-bit build

    def __init__(self):
        super().__init__()
        self.integer(0, 3, 1)  # seed

    def known_property(self, index):
        return self.integer(0, 3, 2).integer(0, 16, index)

    def scope(self, scope):
        return self.integer(0, 7, 1).integer(0, 5, scope)

    def element(self, element):
        return self.integer(0, 7, 1).integer(0, 2, element)

    def size(self, table_index):
        return self.flag(True).integer(0, 8, table_index)

    def set_property(self, known, scope, table_index, payload=b""):
        self.integer(0, 9, self.SET_PROPERTY).known_property(known).scope(scope).element(0)
        self.size(table_index).raw(payload.ljust(self.SIZES[table_index], b"\0"))
        return self

    def connect(self):
        self.set_property(13, 1, 5)  # the render callback, on the input
        self.integer(0, 5, 1)  # connected
        return self.integer(0, 15, 1)  # with data

    def bypass(self, on):
        self.set_property(11, 0, 2, struct.pack("<I", int(on)))
        return self.integer(0, 15, 1)

    def initialize(self):
        return self.integer(0, 9, self.INITIALIZE).flag(True)

    def parameter(self, id, value):
        self.integer(0, 9, self.PARAMETER).flag(True).integer(0, 11, id)
        self.flag(True).flag(True).flag(False).flag(True).probability32(value)
        return self.bits32(0)

    def restore(self, values, name):
        """Class information of the unit's identity with a blob of the ten values."""
        self.set_property(0, 0, 3).integer(0, 15, 3)
        for _ in range(4):
            self.integer(0, 9, 5)  # the unit's own number
        self.integer(0, 9, 3).integer(0, 5, 1).integer(0, 3, 1).flag(True).flag(True)
        self.integer(0, 12, len(values)).integer(0, 7, 1)
        for v in values:
            self.flag(True).float_bits(v)
        self.integer(0, 7, 1).integer(0, 3, 2).text(name)
        return self.integer(0, 15, 1)

    def round_trip(self):
        return self.integer(0, 9, self.CLASS_INFO)

    def render(self, frames, plan=0, host_buffers=True):
        self.integer(0, 9, self.RENDER).integer(0, 3, 2).integer(0, 1200, frames)
        self.integer(0, 5, plan).integer(0, 32, 0).double_in(0.0, 4.0, 1.5).bits32(777)
        self.integer(0, 3, 1)  # two buffers
        self.integer(0, 3, 1 if host_buffers else 0)
        if host_buffers:
            for _ in range(2):
                self.integer(0, 9, 5)  # exactly the frames
        return self.integer(0, 7, 1).integer(0, 15, 0)  # bus 0, every pointer given


def au_seeds():
    s = AuSession()
    s.connect().initialize().parameter(8, 0.25).render(512).render(64).round_trip()
    write("au_unit", "connect-render", s.bytes())

    s = AuSession()
    s.connect().initialize().bypass(True).render(128).bypass(False).render(300, host_buffers=False)
    write("au_unit", "bypass-own-buffers", s.bytes())

    s = AuSession()
    s.connect().initialize().render(256, plan=5).render(32, plan=2).parameter(0, 0.9).round_trip()
    write("au_unit", "input-plans", s.bytes())

    s = AuSession()
    s.restore([0.62, 0.38, 0.5, 0.7, 0.5, 0.5, 0.5, 0.3, 0.4, 0.62], b"Warm").round_trip()
    s.connect().initialize().render(200)
    write("au_unit", "restore-class-info", s.bytes())


# preset: a chunk program file and a bare chunk.
def preset_seeds():
    values = [0.5] * 8 + [1.0, 0.5]
    chunk = struct.pack("<10f", *values)
    header = b"CcnK" + struct.pack(">I", 60 + 40 - 8) + b"FPCh" + struct.pack(">iIii", 1, 0x7464726C, 1000, 10)
    write("preset", "default.fxp", header + b"Default".ljust(28, b"\0") + struct.pack(">I", 40) + chunk)
    write("preset", "warm.chunk", struct.pack("<10f", 0.62, 0.38, 0.5, 0.7, 0.5, 0.5, 0.5, 0.3, 0.4, 0.62))


# options: a -p value (first choice: a setting), and whole command lines.
def option_seeds():
    def setting(index, value):
        c = Choices().flag(True).flag(True).integer(0, 9, index).flag(False)
        return c.raw(value).bytes()

    write("options", "setting-high", setting(0, b"0.62"))
    write("options", "setting-exponent", setting(8, b"2.5e-3"))

    def command(*args):
        return Choices().flag(False).raw(b"\0".join(args)).bytes()

    write("options", "single", command(b"-p", b"High=0.62", b"--block", b"64", b"in.wav", b"out.wav"))
    write("options", "batch", command(b"--precision=double", b"-b16", b"-j", b"4", b"a.wav", b"b.flac",
                                      b"-o", b"rendered"))
    write("options", "preset-only", command(b"--preset", b"glue.fxp", b"--save-preset=warm.fxp",
                                            b"--plot", b"warm.svg", b"-q"))


# audio_file: the first byte picks the precision and the block size.
def audio_seeds():
    def wav(channels, rate, frames, width):
        import io
        out = io.BytesIO()
        with wave.open(out, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(rate)
            samples = bytearray()
            for i in range(frames):
                for c in range(channels):
                    x = 0.9 * math.sin(0.05 * i * (c + 1))
                    samples += int(x * (2 ** (8 * width - 1) - 1)).to_bytes(width, "little", signed=True)
            w.writeframes(bytes(samples))
        return out.getvalue()

    write("audio_file", "stereo-16.wav", bytes([0x0E]) + wav(2, 44100, 200, 2))
    write("audio_file", "mono-24.wav", bytes([0x01]) + wav(1, 96000, 120, 3))
    # A float WAV with extreme samples: infinities, NaN, denormals.
    data = struct.pack("<8f", 1.0, -1.0, math.inf, -math.inf, math.nan, 1e-40, 3e38, 0.0)
    fmt = struct.pack("<HHIIHH", 3, 2, 48000, 48000 * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    write("audio_file", "float-extremes.wav", bytes([0x02]) + b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    vst_seeds()
    au_seeds()
    preset_seeds()
    option_seeds()
    audio_seeds()
