#!/usr/bin/python3
"""Reads what the Measure window saved with other tools' readers and checks it.

measure_files.py IR CSV PNG RATE DELAY F1 F2 [TOLERANCE_DB]

IR: a mono 32-bit float WAVE at RATE whose highest |sample| is at DELAY.
CSV: frequency, magnitude, phase, H2..H5; the magnitude's third-octave means
(power) from 2*F1 to F2/2 within TOLERANCE_DB (0.1) of 0 dB.
PNG: a PNG image that is not empty.
Prints what it found; exits 1 on the first thing wrong.
"""
import struct
import sys

import numpy as np
import soundfile


def fail(text):
    print(text)
    sys.exit(1)


def main():
    ir, csv, png = sys.argv[1:4]
    rate, delay = int(sys.argv[4]), int(sys.argv[5])
    f1, f2 = float(sys.argv[6]), float(sys.argv[7])
    tolerance = float(sys.argv[8]) if len(sys.argv) > 8 else 0.1

    info = soundfile.info(ir)
    if info.samplerate != rate or info.channels != 1 or info.subtype != "FLOAT":
        fail(f"IR: {info.samplerate} Hz, {info.channels} channels, {info.subtype}")
    h, _ = soundfile.read(ir, dtype="float64")
    peak = int(np.argmax(np.abs(h)))
    print(f"IR: {len(h)} samples, peak {np.abs(h).max():.4f} at {peak}")
    if peak != delay:
        fail(f"IR: peak at {peak}, the delay shown is {delay}")

    with open(csv, encoding="ascii") as f:
        header = f.readline().strip()
    expected = "frequency [Hz],magnitude [dB],phase [degrees],H2 [dB],H3 [dB],H4 [dB],H5 [dB]"
    if header != expected:
        fail(f"CSV header: {header}")
    table = np.genfromtxt(csv, delimiter=",", skip_header=1)
    if table.ndim != 2 or table.shape[1] != 7 or len(table) < 10:
        fail(f"CSV: shape {table.shape}")
    freq, mag = table[:, 0], table[:, 1]
    if freq[0] > f1 * 1.01 or freq[-1] < min(f2, rate / 2) * 0.99 or np.any(np.diff(freq) <= 0):
        fail(f"CSV: frequencies {freq[0]} .. {freq[-1]}")
    worst = 0.0
    centre = 1000.0 * 2.0 ** (np.round(3 * np.log2(2 * f1 / 1000.0)) / 3)
    while centre * 2 ** (1 / 6) <= f2 / 2:
        if centre / 2 ** (1 / 6) >= 2 * f1:
            band = (freq >= centre / 2 ** (1 / 6)) & (freq < centre * 2 ** (1 / 6))
            if band.any():
                mean = 10 * np.log10(np.mean(10 ** (mag[band] / 10)))
                worst = max(worst, abs(mean))
                if abs(mean) > tolerance:
                    print(f"CSV: {centre:.0f} Hz third octave {mean:+.3f} dB")
        centre *= 2 ** (1 / 3)
    print(f"CSV: {len(table)} rows, worst third-octave mean {worst:.3f} dB")
    if worst > tolerance:
        fail(f"CSV: a third-octave mean is {worst:.3f} dB off 0 dB")

    with open(png, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail("PNG: not a PNG image")
    width, height = struct.unpack(">II", head[16:24])
    print(f"PNG: {width}x{height}")
    if width < 100 or height < 100:
        fail("PNG: too small to be the plot")


main()
