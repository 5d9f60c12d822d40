#!/usr/bin/env python3
"""Writes the coordinate-list fixtures in the layout the postprocessor writes them
(Windows-1252, CR LF): one list of each type the exporters take, with full coordinates
(the header's additive constants already included)."""

def header(t, new, yo, xo, ls=100, hs=100):
    return "%3d%5d%12.3f%12.3f%5d%5d%3d%4d%3d%4d" % (t, new, yo, xo, ls, hs, 1, 9, 0, 0)

TITLE = "Flur 3 Berechnet: 13.12.2026 -  10.15 Uhr."

def pos(name, niv, y, x, mp, st):
    my = mx = mp / 2 ** 0.5
    return ("%-14s %5d " % (name, niv) + "%12.3f" % y +
            " %12.3f %8.3f %8.3f %8.3f %6.3f %6.3f %6.3f" % (x, 0.01, -0.02, 0.022, my, mx, mp) +
            " %6.3f %6.3f %6.2f" % (mp, mp / 2, 12.5) + "%3s" % st)

def mixed(name, niv, y, x, h, mh, mp, st):
    my = mx = mp / 2 ** 0.5
    return ("%-14s %5d " % (name, niv) + "%12.3f" % y +
            " %12.3f %9.3f %7.3f %7.3f %7.3f %7.3f %7.3f %6.3f %6.3f %7.3f %6.3f" %
            (x, h, 47.5, 0.01, -0.02, 0.003, 0.022, my, mx, mh, mp) +
            " %6.3f %6.3f %6.2f" % (mp, mp / 2, 12.5) + "%3s" % st)

def height(name, niv, h, mh, st):
    return "%-15s%5d%10.3f%10.3f%8.3f%3s" % (name, niv, h, 0.004, mh, st)

def write(name, lines):
    with open(name, "wb") as f:
        for l in lines:
            f.write(l.encode("cp1252") + b"\r\n")

POS_HEAD = ("PUNKTNUMMER      NIV         Y            X        vY       vX       vP     mY     mX     mP"
            "      A      B     Phi  ST")
MIXED_HEAD = ("PUNKTNUMMER      NIV        Y            X         Höhe     UND     vY      vX"
              "      vH      vP     mY     mX      mH     mP      A      B     Phi  ST")

write("LOTA.KL", [
    header(2, 6, 3500000, 5600000), TITLE, POS_HEAD,
    pos("12345678200123", 1234, 3512345.1, 5612345.2, 0.015, "NP"),
    pos("1200123", 1, 3512345.1, 5612345.2, 0.015, "NP"),
    pos("35561212000456", 1, 3512345.1, 5612345.2, 0.035, "NP"),
    pos("12", 0, 3512001.0, 5612001.0, 0.05, "NP"),
    pos("100A", 0, 3512002.0, 5612002.0, 0.01, "NP"),
    pos("1234T0001", 0, 3512003.0, 5612003.0, 0.01, "NP"),
    pos("35561212100007", 0, 3512004.0, 5612004.0, 0.01, "FP"),
])

write("LOTA.KLH", [
    header(3, 4, 0, 0), TITLE, MIXED_HEAD,
    mixed("1234/5", 0, 12345.678, 23456.789, 123.456, 0.005, 0.015, "NP"),
    mixed("AB1234", 0, 12345.678, 23456.789, 123.456, 0.005, 0.035, "NP"),
    mixed("1234/7", 0, 12345.678, 23456.789, 1.001, 0.005, 0.015, "FH"),
    mixed("12349", 0, 12346.0, 23457.0, 0.5, 5.0, 0.015, "NP"),
    mixed("99990000100001", 0, 12347.0, 23458.0, 100.0, 0.005, 0.015, "FL"),
])

write("LOTA.H", [
    header(1, 2, 0, 0), TITLE, "PUNKTNUMMER     NIV     Höhe      v       mH    ST",
    height("1001", 1, 101.001, 0.003, "NP"),
    "%-15s%5d%10.3f" % ("1001", 2, 101.011),
    height("1002", 1, 0.5, 3.0, "FH"),
])
