#!/usr/bin/env python3
"""Writes demo.wav: 30 s of synthetic speech-like programme for quillmar-render.

Phrases of voiced syllables (a gliding pitch with vowel-like harmonics) and
a little breath noise, spoken by a quiet, a loud and a swelling "voice",
with pauses in between: the kind of uneven take a level rider is for.
Deterministic, so the file in the repository can be made again exactly:

    python3 examples/make_demo.py examples/demo.wav
"""

import math
import random
import struct
import sys
import wave

RATE = 48000
SECONDS = 30.0

# (start s, end s, level at start dBFS, level at end dBFS); gaps are pauses.
PHRASES = [
    (1.0, 6.5, -32.0, -32.0),    # a quiet speaker
    (7.5, 13.0, -8.0, -8.0),     # a loud one
    (14.5, 20.5, -38.0, -12.0),  # one who warms up
    (21.5, 23.5, -10.0, -10.0),  # an exchange: loud,
    (24.0, 26.0, -34.0, -34.0),  # quiet,
    (26.5, 29.0, -14.0, -14.0),  # and medium
]

# Relative strength of harmonic k of the voice: a vowel-ish spectrum with
# most energy around 500 Hz and a second bump near 1.5 kHz.
def formant_weight(freq):
    return math.exp(-((freq - 520.0) / 260.0) ** 2) + 0.4 * math.exp(-((freq - 1500.0) / 400.0) ** 2) + 0.05


def main(path):
    rng = random.Random(20261213)
    total = int(RATE * SECONDS)
    samples = [0.0] * total
    noise_state = 0.0

    for start, end, db_start, db_end in PHRASES:
        t = start
        while t < end - 0.15:
            # One syllable: 120 to 320 ms, its own pitch, glide and stress.
            length = rng.uniform(0.12, 0.32)
            length = min(length, end - t)
            pitch = rng.uniform(105.0, 190.0)
            glide = rng.uniform(-0.25, 0.25)
            stress = rng.uniform(0.55, 1.0)
            first = int(t * RATE)
            count = int(length * RATE)
            phase = 0.0
            for n in range(count):
                i = first + n
                if i >= total:
                    break
                x = n / count
                now = t + n / RATE
                level_db = db_start + (db_end - db_start) * (now - start) / (end - start)
                amp = 10.0 ** (level_db / 20.0) * stress * math.sin(math.pi * x) ** 1.5
                f0 = pitch * (1.0 + glide * x)
                phase += 2.0 * math.pi * f0 / RATE
                voiced = 0.0
                for k in range(1, 13):
                    if k * f0 < RATE / 2:
                        voiced += formant_weight(k * f0) * math.sin(k * phase) / k ** 0.3
                noise_state = 0.7 * noise_state + 0.3 * rng.uniform(-1.0, 1.0)
                samples[i] += amp * (0.42 * voiced + 0.08 * noise_state)
            t += length + rng.uniform(0.02, 0.12)

    # A faint room tone everywhere, so the pauses are not digital silence.
    floor = 10.0 ** (-72.0 / 20.0)
    frames = bytearray()
    for s in samples:
        s += floor * rng.uniform(-1.0, 1.0)
        frames += struct.pack("<h", max(-32768, min(32767, int(round(s * 32768.0)))))

    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.wav")
