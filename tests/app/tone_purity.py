#!/usr/bin/python3
"""Reads a WAVE file with soundfile (libsndfile's Python binding, not our
writer) and measures the tone in its left channel with a 4-term
Blackman-Harris window over the whole file: THD+N and the level of each
harmonic, in dB relative to the fundamental. Prints one line of JSON:
format, rate, channels, frames, thdn_db, harmonics_dbc (2nd up), peak.

Usage: tone_purity.py FILE FUNDAMENTAL_HZ"""
import json
import sys

import numpy as np
import soundfile

# Bins either side of a line that its window's main lobe covers (4-term
# Blackman-Harris: 4 bins), with one to spare.
LOBE = 5


def main():
    path, fundamental = sys.argv[1], float(sys.argv[2])
    info = soundfile.info(path)
    x, rate = soundfile.read(path, dtype="float64", always_2d=True)
    left = x[:, 0]
    n = len(left)
    k = np.arange(n)
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    w = a[0] - a[1] * np.cos(2 * np.pi * k / n) + a[2] * np.cos(4 * np.pi * k / n) - a[3] * np.cos(6 * np.pi * k / n)
    power = np.abs(np.fft.rfft(left * w)) ** 2
    bin_hz = rate / n

    def band(f):
        centre = int(round(f / bin_hz))
        return max(centre - LOBE, 0), min(centre + LOBE + 1, len(power))

    lo, hi = band(fundamental)
    signal = power[lo:hi].sum()
    rest = power.copy()
    rest[lo:hi] = 0.0
    rest[: LOBE + 1] = 0.0  # DC and the window's own lobe around it
    thdn = 10 * np.log10(rest.sum() / signal)
    harmonics = []
    m = 2
    while m * fundamental < rate / 2 - LOBE * bin_hz:
        hlo, hhi = band(m * fundamental)
        harmonics.append(10 * np.log10(max(power[hlo:hhi].sum(), 1e-300) / signal))
        m += 1
    print(json.dumps({
        "format": info.format, "subtype": info.subtype, "rate": info.samplerate,
        "channels": info.channels, "frames": info.frames,
        "thdn_db": thdn, "harmonics_dbc": harmonics, "peak": float(np.abs(left).max()),
    }))


main()
