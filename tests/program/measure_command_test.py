#!/usr/bin/python3
"""kestrane --measure end to end on the private sound server (PULSE_SERVER):
a null sink's loopback, the test relay as a device under test with a known
answer, and the failures. Usage: measure_command_test.py KESTRANE RELAY SOURCE_DIR"""
import csv
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from scipy import signal as sps
import soundfile

KESTRANE, RELAY, SOURCE_DIR = sys.argv[1:4]
SECONDS = "1"
# [ms] how far the delay by the server's timing wanders over ten runs (the README's figure).
SPREAD_MS = 250.0


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True, timeout=10).stdout.strip()


def sink_rate(sink):
    for line in pactl("list", "short", "sinks").splitlines():
        fields = line.split("\t")
        if fields[1] == sink:
            return int(next(f for f in fields[3].split() if f.endswith("Hz"))[:-2])
    raise AssertionError(f"no sink {sink}")


def measure(*args, seconds=SECONDS):
    return subprocess.run([KESTRANE, "--measure", "--seconds", seconds, *args], capture_output=True, text=True,
                          timeout=60)


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["frequency [Hz]", "magnitude [dB]", "phase [degrees]", "H2 [dB]", "H3 [dB]", "H4 [dB]", "H5 [dB]"]
    def value(text):
        return float(text) if text else math.nan
    return np.array([[value(t) for t in r] for r in rows[1:]])


def third_octave_means(table, low, high):
    """[(centre, mean power in dB)] over third octaves within low..high."""
    out = []
    centre = 1000.0 * 2 ** (round(3 * math.log2(low / 1000.0)) / 3)
    while centre <= high:
        lo, hi = centre * 2 ** (-1 / 6), centre * 2 ** (1 / 6)
        if lo >= low and hi <= high:
            band = table[(table[:, 0] >= lo) & (table[:, 0] <= hi)]
            out.append((centre, 10 * math.log10(np.mean(10 ** (band[:, 1] / 10)))))
        centre *= 2 ** (1 / 3)
    return out


def delay_of(stdout):
    line = next(l for l in stdout.splitlines() if l.startswith("delay:"))
    return float(line.split()[1]), int(line.split("(")[1].split()[0])


class Relay:
    def __init__(self, sink, rate, effect):
        self.out = "kestrane_measure_out"
        self.module = pactl("load-module", "module-null-sink", f"sink_name={self.out}", f"rate={rate}",
                            "sink_properties=device.description=Kestrane_measure_out")
        self.process = subprocess.Popen([RELAY, sink, self.out, str(rate), *effect], stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)
        self.process.stdout.close()
        pactl("unload-module", self.module)


def cookbook(kind, f0, q, rate, gain_db=0.0):
    w = 2 * math.pi * f0 / rate
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    if kind == "lowpass":
        b = [(1 - c) / 2, 1 - c, (1 - c) / 2]
        a = [1 + alpha, -2 * c, 1 - alpha]
    else:
        A = 10 ** (gain_db / 40)
        b = [1 + alpha * A, -2 * c, 1 - alpha * A]
        a = [1 + alpha / A, -2 * c, 1 - alpha / A]
    return [x / a[0] for x in b], [x / a[0] for x in a]


class MeasureCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sink = pactl("get-default-sink")
        cls.monitor = cls.sink + ".monitor"
        cls.rate = sink_rate(cls.sink)
        cls.dir = tempfile.TemporaryDirectory()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_loopback_is_flat_and_clean(self):
        # 3 s: a shorter sweep puts its harmonics too close to the linear
        # response for -80 dB at the band's low end.
        ir, response = self.path("ir.wav"), self.path("response.csv")
        done = measure("--device", self.sink, "--input", self.monitor, "--reference", "right", "--ir", ir,
                       "--response", response, seconds="3")
        self.assertEqual(done.returncode, 0, done.stderr)
        table = read_csv(response)
        f1, f2 = 20.0, 20000.0
        means = third_octave_means(table, 2 * f1, f2 / 2)
        self.assertGreater(len(means), 20)
        for centre, level in means:
            self.assertLess(abs(level), 0.1, f"{centre:.0f} Hz")
        band = table[(table[:, 0] >= 2 * f1) & (table[:, 0] <= f2 / 2)]
        self.assertLess(np.nanmax(band[:, 3:7]), -80.0)
        samples, rate = soundfile.read(ir)
        self.assertEqual(rate, self.rate)
        self.assertEqual(soundfile.info(ir).subtype, "FLOAT")
        # The file's own spectrum, by numpy: unit gain across the band.
        spectrum = np.abs(np.fft.rfft(samples))
        hz = np.fft.rfftfreq(len(samples), 1.0 / rate)
        for f in (100.0, 1000.0, 10000.0):
            self.assertAlmostEqual(20 * math.log10(spectrum[np.argmin(np.abs(hz - f))]), 0.0, delta=0.2, msg=f)
        self.assertIn(f"peak: -12.00 dBFS", done.stdout)
        octaves = [l for l in done.stdout.splitlines() if l.endswith(" dB") and "Hz:" in l]
        self.assertEqual([l.split(":")[0] for l in octaves],
                         ["31.5 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz"])

    def test_the_delay_repeats(self):
        delays = []
        for run in range(10):
            done = measure("--device", self.sink, "--input", self.monitor, "--reference", "right")
            self.assertEqual(done.returncode, 0, done.stderr)
            delays.append(delay_of(done.stdout)[1])
        self.assertEqual(len(set(delays)), 1, delays)
        spread = []
        for run in range(10):
            done = measure("--device", self.sink, "--input", self.monitor)
            self.assertEqual(done.returncode, 0, done.stderr)
            spread.append(delay_of(done.stdout)[0])
        print(f"delay by the server's timing, 10 runs at {self.rate} Hz [ms]: {spread}; "
              f"spread {max(spread) - min(spread):.2f}")
        self.assertLess(max(spread) - min(spread), SPREAD_MS)

    def relay_measure(self, effect):
        relay = Relay(self.sink, self.rate, effect)
        try:
            response = self.path("relay.csv")
            done = measure("--device", self.sink, "--input", relay.out + ".monitor", "--reference", "right",
                           "--response", response)
            self.assertEqual(done.returncode, 0, done.stderr)
            return read_csv(response)
        finally:
            relay.close()

    def test_the_relays_filter_measures_as_its_analytic_response(self):
        low = cookbook("lowpass", 1000.0, 1 / math.sqrt(2), self.rate)
        peak = cookbook("peak", 3000.0, 1.0, self.rate, 6.0)
        effect = []
        for b, a in (low, peak):
            effect += ["--biquad", *[repr(x) for x in (b[0], b[1], b[2], a[1], a[2])]]
        table = self.relay_measure(effect)
        band = table[(table[:, 0] >= 50) & (table[:, 0] <= 10000)]
        sos = np.array([low[0] + low[1], peak[0] + peak[1]])
        _, h = sps.sosfreqz(sos, worN=band[:, 0], fs=self.rate)
        error = np.abs(band[:, 1] - 20 * np.log10(np.abs(h)))
        self.assertLess(float(np.max(error)), 0.5, f"at {band[np.argmax(error), 0]:.0f} Hz")

    def test_the_relays_nonlinearity_gives_its_second_harmonic(self):
        table = self.relay_measure(["--square", "0.01"])
        amplitude = 10 ** (-12 / 20)
        expected = 20 * math.log10(0.01 * amplitude / 2)
        band = table[(table[:, 0] >= 200) & (table[:, 0] <= 2000)]
        self.assertLess(float(np.max(np.abs(band[:, 3] - expected))), 1.0)

    def test_failures_print_their_line_and_leave_no_file(self):
        ir, response = self.path("bad-ir.wav"), self.path("bad.csv")
        silent = measure("--device", self.sink, "--input", self.monitor, "--speakers", "front-right",
                         "--ir", ir, "--response", response)
        self.assertEqual(silent.returncode, 1)
        self.assertIn("recorded nothing: check what it is connected to", silent.stderr)
        clipped = measure("--device", self.sink, "--input", self.monitor, "--level", "0", "--ir", ir)
        self.assertEqual(clipped.returncode, 0, clipped.stderr)
        self.assertIn("warning: the recording clipped (peak 0.00 dBFS)", clipped.stdout)
        os.remove(ir)
        for args, limit in ((["--f2", str(self.rate)], f"half the output's rate of {self.rate} Hz"),
                            (["--f1", "500", "--f2", "400"], "below --f2, 400 Hz"),
                            (["--level", "-61"], "-60 to 0 dBFS")):
            bad = measure("--device", self.sink, "--input", self.monitor, "--ir", ir, *args)
            self.assertEqual(bad.returncode, 2, args)
            self.assertIn(limit, bad.stderr)
        self.assertFalse(os.path.exists(ir) or os.path.exists(response))

    def test_the_exported_sweep_and_its_inverse_make_a_flat_band(self):
        sweep, inverse = self.path("sweep.wav"), self.path("inverse.wav")
        done = subprocess.run([KESTRANE, "--export", sweep, "--sweep", "measure", "--seconds", "2", "--f1", "40",
                               "--f2", "16000", "--level", "-6", "--rate", "48000", "--inverse", inverse],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        s, rate = soundfile.read(sweep)
        i, _ = soundfile.read(inverse)
        self.assertEqual(rate, 48000)
        self.assertEqual(soundfile.info(sweep).subtype, "FLOAT")
        self.assertAlmostEqual(20 * math.log10(np.max(np.abs(s))), -6.0, delta=0.01)
        # 0.5 s of silence before the sweep, 1.5 s after it.
        self.assertFalse(np.any(s[:24000]))
        self.assertNotEqual(s[24001], 0.0)
        self.assertLessEqual(len(s) - 1 - np.flatnonzero(s)[-1], 72000)
        h = sps.fftconvolve(s, i)
        gain = 20 * np.log10(np.abs(np.fft.rfft(h)))
        hz = np.fft.rfftfreq(len(h), 1.0 / rate)
        band = gain[(hz >= 80) & (hz <= 8000)]
        self.assertLess(float(np.max(np.abs(band))), 0.2)
        bad = subprocess.run([KESTRANE, "--export", sweep, "--sweep", "measure", "--f2", "30000"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("is above 22050 Hz, half the --rate of 44100 Hz", bad.stderr)

    def test_the_played_sweep_reaches_one_speaker_at_its_level(self):
        recording = open(self.path("played.raw"), "w+b")
        recorder = subprocess.Popen(["parec", "--device=" + self.monitor, "--format=float32le", "--channels=2",
                                     f"--rate={self.rate}", "--raw"], stdout=recording)
        try:
            time.sleep(0.3)
            done = subprocess.run([KESTRANE, "--play", "--sweep", "measure", "--seconds", "1", "--device", self.sink,
                                   "--speakers", "front-right", "--level", "-6"],
                                  capture_output=True, text=True, timeout=30)
            time.sleep(0.3)
        finally:
            recorder.terminate()
            recorder.wait(timeout=10)
            recording.seek(0)
            raw = recording.read()
            recording.close()
        self.assertEqual(done.returncode, 0, done.stderr)
        frames = np.frombuffer(raw[: len(raw) // 8 * 8], dtype=np.float32).reshape(-1, 2)
        self.assertFalse(np.any(frames[:, 0]))
        self.assertAlmostEqual(20 * math.log10(float(np.max(np.abs(frames[:, 1])))), -6.0, delta=0.05)
        bad = subprocess.run([KESTRANE, "--play", "--sweep", "measure", "--seconds", "0.5"],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("--seconds takes 1 to 60 s", bad.stderr)

    def test_a_server_stopped_mid_sweep_ends_it_and_leaves_no_file(self):
        own = tempfile.mkdtemp(prefix="kestrane-measure-server-")
        kind = os.environ.get("KESTRANE_SOUND_SERVER", "pulseaudio")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts/sound-server.sh"), "start", own, kind],
                       check=True, capture_output=True, timeout=60)
        try:
            env = dict(os.environ)
            socket = "/runtime/pulse/native" if kind == "pipewire" else "/runtime/native"
            env["PULSE_SERVER"] = "unix:" + own + socket
            sink = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True, env=env).stdout.strip()
            ir = self.path("lost.wav")
            process = subprocess.Popen([KESTRANE, "--measure", "--seconds", "2", "--device", sink, "--input",
                                        sink + ".monitor", "--ir", ir], stderr=subprocess.PIPE, text=True, env=env)
            time.sleep(1.5)
            with open(os.path.join(own, "pid")) as pids:
                for pid in pids.read().split():
                    os.kill(int(pid), signal.SIGKILL)
            _, err = process.communicate(timeout=20)
            self.assertEqual(process.returncode, 1, err)
            self.assertIn("error", err)
            self.assertFalse(os.path.exists(ir))
        finally:
            subprocess.run([os.path.join(SOURCE_DIR, "scripts/sound-server.sh"), "stop", own], capture_output=True)
            shutil.rmtree(own, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
