#!/usr/bin/env python3
"""Writes the data files that the NERIX examples read, into the folder of this script.

    python3 examples/make_data.py

The files are kept in the repository; this script shows how they were made and makes them again
(the same bytes every time: the random phases come from a generator of fixed seed). Only the
Python standard library is used.

  sandbank.dat        bathymetry table (x, depth) of a sandbank: 30 m of water at both ends of a
                      2048 m domain, rising smoothly to 12 m over the middle (vardepth_1.inp,
                      vardepth_2.inp)
  wavemaker.dat       influx series (t, elevation) of an irregular sea, Hs 2 m and Tp 8 s, as a
                      wave gauge at a wave maker in 20 m of water would record it (influx.inp)
  bimodal.spc         frequency spectrum in NERIX's spectrum-file layout: a 14 s swell under an
                      8 s wind sea (spectrum_file.inp)
  focused_group.dat   initial-state file of layout 10 (x, y, elevation, surface potential at every
                      grid point): a deep-water wave group that focuses into one 8 m crest
                      (state_file.inp)

legs.dat (screening.inp) is written by hand.
"""

import math
import os
import random

G = 9.81
HERE = os.path.dirname(os.path.abspath(__file__))


def wavenumber(omega, depth):
    """Root k of omega^2 = g k tanh(k h); deep water when depth <= 0."""
    k = omega * omega / G
    if depth <= 0.0:
        return k
    for _ in range(100):
        t = math.tanh(k * depth)
        step = (k * t - omega * omega / G) / (t + k * depth * (1.0 - t * t))
        k -= step
        if abs(step) <= 1e-15 * k:
            break
    return k


def jonswap(f, hs, tp, gamma):
    """JONSWAP frequency spectrum [m^2/Hz] before scaling to hs (the caller scales it)."""
    fp = 1.0 / tp
    sigma = 0.07 if f <= fp else 0.09
    r = math.exp(-((f - fp) ** 2) / (2.0 * sigma * sigma * fp * fp))
    return f ** -5 * math.exp(-1.25 * (fp / f) ** 4) * gamma ** r


def scaled_jonswap(freqs, hs, tp, gamma):
    """JONSWAP values at freqs scaled so that their trapezoidal integral is hs^2/16."""
    s = [jonswap(f, hs, tp, gamma) for f in freqs]
    m0 = sum(0.5 * (s[i] + s[i + 1]) * (freqs[i + 1] - freqs[i]) for i in range(len(freqs) - 1))
    return [v * hs * hs / 16.0 / m0 for v in s]


def write(name, lines):
    with open(os.path.join(HERE, name), "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


def sandbank():
    length, deep, crest = 2048.0, 30.0, 12.0
    lines = [
        "# Bathymetry of a sandbank for the NERIX examples vardepth_1.inp and vardepth_2.inp.",
        "# Columns: x [m], still-water depth [m]. Lines run from x = 0 to the domain length",
        "# XDOM = 2048 m, so that they cover every grid point. The depth is 30 m at both ends (the",
        "# domain is periodic, so the ends must meet) and rises as a raised cosine to 12 m over",
        "# the middle kilometre: h(x) = 30 - 9 (1 - cos(2 pi (x - 512)/1024)) for 512 <= x <= 1536.",
    ]
    for i in range(0, 65):
        x = 32.0 * i
        depth = deep
        if 512.0 <= x <= 1536.0:
            depth = deep - 0.5 * (deep - crest) * (1.0 - math.cos(2.0 * math.pi * (x - 512.0) / 1024.0))
        lines.append(f"{x:8.1f} {depth:8.3f}")
    write("sandbank.dat", lines)


def wavemaker():
    hs, tp, gamma, depth = 2.0, 8.0, 3.3, 20.0
    duration, dt = 160.0, 0.25
    # 80 frequencies evenly spaced from 0.6 fp to 2.2 fp (the series would repeat itself only
    # after 1/df = 390 s), each with its share of the variance and a phase drawn from a
    # generator of fixed seed (Python's generator gives the same numbers for the same seed).
    fp = 1.0 / tp
    n = 80
    df = 1.6 * fp / (n - 1)
    freqs = [0.6 * fp + i * df for i in range(n)]
    s = scaled_jonswap(freqs, hs, tp, gamma)
    amps = [math.sqrt(2.0 * v * df) for v in s]
    draw = random.Random(8)
    phases = [2.0 * math.pi * draw.random() for _ in range(n)]
    lines = [
        "# Influx series for the NERIX example influx.inp: the surface elevation that a wave gauge",
        "# at a wave maker in 20 m of water records in an irregular sea of significant wave height",
        "# 2 m and peak period 8 s (JONSWAP, gamma 3.3), sum of 80 components from 0.6 to 2.2 times",
        "# the peak frequency. Columns: t [s], elevation [m]; constant step 0.25 s from 0 to 160 s",
        "# (the series must start at t <= 0 and reach TMAX).",
    ]
    for i in range(int(round(duration / dt)) + 1):
        t = i * dt
        eta = sum(a * math.cos(2.0 * math.pi * f * t + p) for a, f, p in zip(amps, freqs, phases))
        lines.append(f"{t:7.2f} {eta:9.5f}")
    write("wavemaker.dat", lines)


def bimodal():
    # Frequencies 0.03 to 0.40 Hz in steps of 0.005 Hz; the highest frequency limits the
    # grid's wavenumbers.
    freqs = [0.03 + 0.005 * i for i in range(75)]
    swell = scaled_jonswap(freqs, 1.5, 14.0, 6.0)
    sea = scaled_jonswap(freqs, 2.5, 8.0, 3.3)
    lines = ["n_freq", str(len(freqs)), "freqs"]
    lines += [" ".join(f"{f:.3f}" for f in freqs[i:i + 10]) for i in range(0, len(freqs), 10)]
    lines.append("spectrum")
    lines += [f"{a + b:.6e}" for a, b in zip(swell, sea)]
    write("bimodal.spc", lines)


def focused_group():
    # Deep water, domain 2048 m on 256 points. Components k = j dk, j = 2 .. 40, with the
    # amplitudes of a JONSWAP spectrum (Tp 12 s, gamma 3.3) in wavenumber, scaled so that they
    # add up to the crest amplitude 8 m; all in phase at x = 1500 m at t = 90 s, so that at t = 0
    # the group is spread out upstream of the focus.
    nx, length = 256, 2048.0
    crest, tp, x_focus, t_focus = 8.0, 12.0, 1500.0, 90.0
    dk = 2.0 * math.pi / length
    comps = []
    for j in range(2, 41):
        k = j * dk
        omega = math.sqrt(G * k)
        f = omega / (2.0 * math.pi)
        # S(k) dk = S(f) (df/dk) dk with df/dk = omega / (4 pi k) in deep water.
        comps.append([k, omega, jonswap(f, 1.0, tp, 3.3) * omega / (4.0 * math.pi * k) * dk])
    total = sum(c[2] for c in comps)
    for c in comps:
        c[2] *= crest / total
    lines = [
        "! Initial state for the NERIX example state_file.inp (ITYPE = 2, INIT_FMT = 10):",
        "! a deep-water wave group of linear waves that focuses into one crest of 8 m at",
        "! x = 1500 m, t = 90 s. Columns: x [m], y [m] (0 on a long-crested grid), elevation [m],",
        "! surface velocity potential [m^2/s], at every point of the grid NX = 256, XDOM = 2048 m.",
    ]
    dx = length / nx
    for i in range(nx):
        x = i * dx
        eta = psi = 0.0
        for k, omega, a in comps:
            theta = k * (x - x_focus) + omega * t_focus
            eta += a * math.cos(theta)
            psi += G * a / omega * math.sin(theta)
        lines.append(f"{x:8.1f} 0.0 {eta:12.6f} {psi:14.6f}")
    write("focused_group.dat", lines)


if __name__ == "__main__":
    sandbank()
    wavemaker()
    bimodal()
    focused_group()
