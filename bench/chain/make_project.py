#!/usr/bin/env python3
"""Writes a synthetic project directory for timing the whole chain.

    make_project.py <dir> 2d|level|gps|gps9 <points>

2d:    network type 2; one direction set per point (6 targets) and 4 distances per point.
level: network type 1; height differences to the east and north neighbours.
gps:   network type 7 (cartesian); one GPS session of 3 vectors per point with a full covariance
       matrix ($SQ lines).
gps9:  like gps, with the vectors of three neighbouring points in one session of (up to) 9 vectors.
Points lie on a perturbed 200 m grid; one point in 1000 is a connection point ($FP) with its true
coordinates, the others are new points ($NP) whose approximate coordinates are the true ones
perturbed by a few centimetres. The true coordinates are written to TRUE.KOO for checking the
adjusted ones. Files: LOTA.EIN, PUNKTE.PKT and the observation files it names.
"""
import math
import os
import random
import sys

RHO = 200.0 / math.pi


def name(i):
    return "P%d" % (i + 1)


def pad(s):
    return s.ljust(14)


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("2d", "level", "gps", "gps9"):
        sys.exit(__doc__)
    out, kind, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(4711)
    side = int(math.ceil(math.sqrt(n)))
    true = []
    for i in range(n):
        r, c = divmod(i, side)
        true.append((5500000.0 + 200.0 * r + rnd.uniform(-50, 50),
                     3500000.0 + 200.0 * c + rnd.uniform(-50, 50), rnd.uniform(100, 400)))
    fixed = set(range(0, n, 1000)) | {n - 1}

    def neighbour(i, dr, dc):
        r, c = divmod(i, side)
        r, c = r + dr, c + dc
        if r < 0 or c < 0 or c >= side or r * side + c >= n:
            return -1
        return r * side + c

    def write(fname, lines):
        with open(os.path.join(out, fname), "w", encoding="cp1252", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")

    ntype = {"2d": 2, "level": 1, "gps": 7, "gps9": 7}[kind]
    pts = []
    truek = []
    for i, (x, y, h) in enumerate(true):
        key = "$FP" if i in fixed else "$NP"
        if i in fixed:
            ax, ay, ah = x, y, h
        else:
            ax, ay, ah = x + rnd.gauss(0, 0.03), y + rnd.gauss(0, 0.03), h + rnd.gauss(0, 0.03)
        if ntype == 7:
            # Cartesian: X, Y, Z from the grid values in a local frame near 50° N.
            X, Y, Z = 4.0e6 + ax - 5500000.0, 0.7e6 + ay - 3500000.0, 4.9e6 + ah
            pts.append("%s %s 0 %.4f %.4f %.4f 0 0 0" % (key, pad(name(i)), X, Y, Z))
        else:
            pts.append("%s %s 0 %.4f %.4f %.4f 0 0.0 0 0 0" % (key, pad(name(i)), ay, ax, ah))
        truek.append("%s %.4f %.4f %.4f" % (name(i), y, x, h))
    write("PUNKTE.PKT", pts)
    write("TRUE.KOO", truek)

    head = ["$RD 0 65", "$AU synthetic %s network of %d points" % (kind, n),
            "$NT %d 0 0 1 1 0" % ntype, "$EL 1 50.5",
            "$GW 0.3 0.01 0.03 0.1 0.03 0.03 10 80 0.1 5 0.0",
            "$MR 0.0003 0.0", "$MS DI 0.002 0 0 0.000002 0", "$MH 1 0.001 0 0 0 0",
            "$MA 0.0000001 0.0000001 0.0000001", "$MN 30 30 30",
            "$S0 1", "$R0 1", "$H0 1", "$P0 1", "$YO 0", "$XO 0", "$KS 9 0", "$LS 100 100",
            "$KF PUNKTE.PKT"]
    if kind == "2d":
        rz = []
        for i in range(n):
            o = rnd.uniform(0, 400)
            rz.append("$RS %s 0" % pad(name(i)))
            for dr, dc in ((0, 1), (1, 0), (0, -1), (-1, 0), (1, 1), (-1, -1)):
                j = neighbour(i, dr, dc)
                if j < 0:
                    continue
                t = math.atan2(true[j][1] - true[i][1], true[j][0] - true[i][0]) * RHO
                rz.append("$RZ %s %.5f 1 1" % (pad(name(j)), (t - o + rnd.gauss(0, 0.0003)) % 400.0))
        st = []
        for i in range(n):
            for dr, dc in ((0, 1), (1, 0), (1, 1), (1, -1)):
                j = neighbour(i, dr, dc)
                if j < 0:
                    continue
                s = math.hypot(true[j][0] - true[i][0], true[j][1] - true[i][1])
                st.append("$ST %s %s %.4f 1 DI" % (pad(name(i)), pad(name(j)), s + rnd.gauss(0, 0.002)))
        write("RICHTUNG.RTG", rz)
        write("STRECKEN.STR", st)
        head += ["$RF RICHTUNG.RTG", "$SF STRECKEN.STR"]
    elif kind == "level":
        dh = []
        for i in range(n):
            for dr, dc in ((0, 1), (1, 0)):
                j = neighbour(i, dr, dc)
                if j >= 0:
                    dh.append("$DH %s %s 0 0 %.4f 1 1" % (pad(name(i)), pad(name(j)),
                                                          true[j][2] - true[i][2] + rnd.gauss(0, 0.0005)))
        write("HOEHEN.HDF", dh)
        head += ["$HF HOEHEN.HDF"]
    else:
        gv = []
        session = 0
        per_session = 3 if kind == "gps9" else 1  # points whose vectors share a session
        for first in range(0, n, per_session):
            ends = [(i, j) for i in range(first, min(n, first + per_session))
                    for j in (neighbour(i, 0, 1), neighbour(i, 1, 0), neighbour(i, 1, 1)) if j >= 0]
            if not ends:
                continue
            session += 1
            gv.append("$SH %d %d session %d" % (session, len(ends), session))
            for v, (i, j) in enumerate(ends):
                d = [true[j][0] - true[i][0], true[j][1] - true[i][1], true[j][2] - true[i][2]]
                d = [x + rnd.gauss(0, 0.003) for x in d]
                gv.append("$SV %d 0 %s %s 0 0 %.4f %.4f %.4f 0.003 1 0.003 1 0.003 1" %
                          (v + 1, name(i), name(j), d[0], d[1], d[2]))
            q = 3 * len(ends)
            for r in range(q):
                row = ["%.10f" % (9e-6 if c == r else 2e-6 / (1 + abs(r - c))) for c in range(r + 1)]
                gv.append("$SQ 0 %d %s" % (r + 1, " ".join(row)))
        write("VEKTOREN.GPS", gv)
        head += ["$GF VEKTOREN.GPS"]
    write("LOTA.EIN", head + ["$$$"])
    print("%s: %d points written to %s" % (kind, n, out))


if __name__ == "__main__":
    main()
