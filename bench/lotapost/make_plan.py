#!/usr/bin/env python3
"""Writes a synthetic job for lotapost: a coordinate list of N control points on a 10 m grid
(ANSCHL.KL) and a plan of about N lines (PLAN.RPL) that mixes every computation.

    make_plan.py DIR [N]      (N defaults to 100000)
"""
import os
import sys

out = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
cols = 316
os.makedirs(out, exist_ok=True)

def xy(i):
    return 1000.0 + (i % cols) * 10.0, 2000.0 + (i // cols) * 10.0

with open(os.path.join(out, "ANSCHL.KL"), "w", newline="\r\n") as f:
    # (a count of six digits is set apart by a blank so that the header still reads)
    f.write("  2 %5d       0.000       0.000  100  100  1   9  0   0\n" % n)
    f.write("Benchmark Berechnet: 13.12.2026 -  10.15 Uhr.\n")
    f.write("PUNKTNUMMER      NIV         Y            X        vY       vX       vP"
            "     mY     mX     mP      A      B     Phi  ST\n")
    for i in range(n):
        y, x = xy(i)
        f.write("%-14s %5d %12.3f %12.3f    0.000    0.000    0.000  0.007  0.007  0.010"
                "  0.010  0.007   0.00 NP\n" % ("K%d" % i, 1, y, x))

lines = ["Rechenplan Benchmark"]
k = 0
while len(lines) < n:
    # a and a + 1 in one row, b and b + cols in one column
    a = (k * 7) % (n - cols - 2)
    if a % cols == cols - 1:
        a += 1
    b = (k * 13 + 5) % (n - cols - 2)
    kind = k % 6
    if kind == 5 and len(lines) + 3 > n:
        kind = 3  # no room left for a whole measurement line
    if kind == 0:
        lines.append(" 2.00 K%d K%d 10.003" % (a, a + 1))
    elif kind == 1:
        lines.append("23.01 B%d K%d 7.5 K%d 7.5" % (k, a, a + 1))
    elif kind == 2:
        lines.append(" 9.00 K%d K%d K%d K%d G%d" % (a, a + 1, b, b + cols, k))
    elif kind == 3:
        lines.append("25.20 E%d 1 %.3f %.3f 1" % (k, 1234.5 + k * 0.001, 2345.6))
    elif kind == 4:
        lines.append("25.65 M%d K%d K%d" % (k, a, a + 1))
    else:
        lines.append("22.00 K%d 0.00 0.00" % a)
        lines.append("22.00 L%d 1.00 5.00" % k)
        lines.append("22.00 K%d 0.00 10.00 >" % (a + 1))
    k += 1
with open(os.path.join(out, "PLAN.RPL"), "w", newline="\r\n") as f:
    f.write("\n".join(lines[:n]) + "\n")
