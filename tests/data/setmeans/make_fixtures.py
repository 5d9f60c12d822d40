#!/usr/bin/env python3
"""Writes the three small recorder files and the outputs expected from them.

The recordings are put together field by field at their columns; the expected set means are
worked out by hand below (every figure with its derivation) and typed in as numbers, so they do
not come from the converter. Run from this directory: python3 make_fixtures.py

The expected files hold UTF-8 lines ("\n"); the test reads the written outputs through the suite's
text reader, which gives the same lines.
"""

DATE, TIME = "01.02.2026", "14:05"   # the run clock the test fixes

def put(line, column, text):
    """Places text at the 1-based column, padding with blanks."""
    line = line.ljust(column - 1 + len(text))
    return line[:column - 1] + text + line[column - 1 + len(text):]

def rec(fields):
    line = ""
    for column, text in fields:
        line = put(line, column, text)
    return line.rstrip()

def write(name, lines, crlf=True):
    with open(name, "wb") as f:
        for l in lines:
            f.write(l.encode("cp1252") + (b"\r\n" if crlf else b"\n"))

def header(job, r4="0.0040", s4=" 0.030"):
    return [
        "Vereinigung unvollständiger Richtungssätze. Berechnet: " + DATE + " - " + TIME
        + " " * 36 + "Seite  1",
        "Verfahren Nr." + job.rjust(12),
        "",
        "Beobachtungen mit  fW >= " + r4 + " gon oder fS >= " + s4 + " m  sind mit * markiert.",
        "-" * 122,
        "     PS       Satzmittel                1.Halbsatz          2.Halbsatz"
        "           3.Halbsatz             4.Halbsatz",
        "     PZ    Richtung  Strecke"
        "    Satz Richtung   Str.      Satz Richtung   Str. Satz Richtung    Str.  Satz Richtung   Str.",
        "            (gon)     (m)   "
        "          (gon)       (m)          (gon)     (m)         (gon)     (m)         (gon)     (m)",
        "=" * 122,
    ]

START = ["VIRURUV Ver. 1.15 - Stand 13.08.97", "Programmdimensionen:",
         " 100 Ziele pro Standpunkt", "   4 Halbsätze pro Standpunkt", ""]

MESS_HEAD = ["CO    - Bedeutung der Satzkennungen", "CO CO : Kommetarsatz",
             "CO HD : Höhendifferenz", "CO RH : Richtung und Höhenunterschied",
             "CO RI : Richtungsmessung", "CO RS : Richtungs- und Streckenmessung",
             "CO SH : Strecke und Höhenunterschied", "CO SP : Standpunkt",
             "CO SK : Streckenkontrolle (Spanne)", "CO ST : Streckenmessung",
             "CO KM : Komplette Messung Richtung,Strecke,Höhenunterschied",
             "CO NR : Verfahrensnummer", "CO"]

def station_line(number, records):
    return "  " + str(number).rjust(12) + " " * 18 + "".join(str(r).rjust(5) + " " * 20 for r in records)

# ---------------------------------------------------------------------------------------------
# Dialect A: record number 1-3, code 7-8, point 9-18, distance 25-33 (m), direction 37-44,
# zenith angle 48-55; heights: sign 13, value 14-18 in cm. No VIRURUV.PAR: the defaults of a new
# project (R1 0.003, R2 0.002, Q 0.01, S1 0.01, S2 0.02, R4 0.004, S4 0.03).
def a(no, code, point=None, dist=None, direction=None, zenith=None, extra=()):
    f = [(1, str(no).rjust(3)), (7, str(code).rjust(2))]
    if point is not None: f.append((9, str(point).rjust(10)))
    if dist is not None: f.append((25, dist.rjust(9)))
    if direction is not None: f.append((37, direction.rjust(8)))
    if zenith is not None: f.append((48, zenith.rjust(8)))
    return rec(f + list(extra))

A = [
    a(1, 14, dist="0.000"),                     # b = 0; the "." in column 30 marks dialect A
    a(2, 0, extra=[(13, "004711")]),            # job number 4711
    a(3, 16, extra=[(15, "1500")]),             # default target height 1.500 m
    a(4, 13, zenith="99.9900"), a(5, 13, zenith="300.0040"),  # i = (400-399.994)/2 = 3 mgon
    a(6, 11, direction="100.0000", zenith="100.0000"),
    a(7, 11, direction="300.0000", zenith="300.0000"),        # c = 0
    # Station 100, half-set 1 (face I). Zenith 99.9970 + i = 100.0000: level sights, so the
    # horizontal distance is the slope distance and dh = hi + 6.8166e-8 e^2 - t.
    a(10, 40, point=100, direction="0.0000"),
    a(11, 50, extra=[(14, "00160")]),           # hi = 1.60
    a(12, 41, point=101, dist="100.000", direction="0.0000", zenith="99.9970"),
    a(13, 51, extra=[(14, "00130")]),           # t = 1.30 for this entry
    a(14, 41, point=102, dist="200.000", direction="100.0000", zenith="99.9970"),
    a(15, 49, point=103, direction="250.0000", zenith="99.9970"),
    a(16, 45, direction="0.0005"),              # closing: delta 0.0005 <= R1, f = 0.0005/(3+2)
    # half-set 2 (face II): 299.9970 + i = 300.0000, z' = 100
    a(20, 40, point=100, direction="200.0000"),
    a(21, 50, extra=[(14, "00160")]),
    a(22, 41, point=101, dist="100.050", direction="200.0002", zenith="299.9970"),
    a(23, 41, point=102, dist="200.000", direction="300.0000", zenith="299.9970"),
    a(24, 49, point=103, direction="50.0010", zenith="299.9970"),
    # Station 200: one half-set whose closing reading is 10 mgon off: it fails.
    a(30, 40, point=200, direction="10.0000"),
    a(31, 50, extra=[(14, "00160")]),
    a(32, 41, point=201, dist="50.000", direction="10.0000", zenith="99.9970"),
    a(33, 41, point=202, dist="60.000", direction="20.0000", zenith="99.9970"),
    a(34, 91),                                  # cancels 202
    a(35, 77),                                  # unknown code
    a(36, 45, direction="10.0100"),
]
# Half-set 1 after f = 0.0001: 101 0.0001, 102 100.0001, 103 250.0001.
# Half-set 2 turned onto half-set 1 on target 101: turn = 0.0001 - 200.0002 = -200.0001:
#   101 0.0001, 102 300.0000 - 200.0001 = 99.9999, 103 50.0010 - 200.0001 = -149.9991 = 250.0009.
# Means: 101 0.0001, 102 (100.0001 + 99.9999)/2 = 100.0000, 103 (250.0001 + 250.0009)/2
#   = 250.0005; reduced to 101: 0.0000, 99.9999, 250.0004.
# Distances: 101 (100.000 + 100.050)/2 = 100.025 (both 0.025 from the mean > S2: two marks),
#   102 200.000.
# Heights: 101: hs1 1.60 + 6.8166e-8*100^2 - 1.30 = 0.300682; hs2 1.60 + 6.8166e-8*100.05^2
#   - 1.50 = 0.100682; mean 0.200682 -> 0.201. 102: 0.1 + 6.8166e-8*200^2 = 0.102727 -> 0.103.
# 102: +-0.0001, 103: +-0.0004 from the mean, within R2: no direction marks.
# Station 200: delta = 0.0100 > R1 -> failed, written unreduced (201: e 50, dh 0.1 + 0.00017
#   = 0.100170 -> 0.100).
A_LST = START + [
    "Höhenindexfehler    3.000 mgon",
    "Zielachsenfehler    0.000 mgon",
] + header("4711") + [
    station_line(100, [10, 20]),
    "           101   0.0000  100.025   12   0.0001   100.000*   22   0.0001  .050*",
    "           102  99.9999  200.000   14 100.0001   200.000    23  99.9999  .000 ",
    "           103 250.0004    0.000   15 250.0001     0.000    24 250.0009  .000 ",
    "-" * 122,
    "FEHLER: Unbekannte Satzkennung",
    " 35   77",
    "FEHLER im Hilfsziel DELTA =    0.0100",
    "Messung 1:   10.0000 Messung 2:   10.0100",
    "Keine Fehlerverteilung.",
    station_line(200, [30]),
    "           201   0.0000   50.000   32  10.0000    50.000 ",
    "-" * 122,
    "WARNUNG:    2 Grenzwertueberschreitungen bei Streckenmessung.",
]
A_MESS = MESS_HEAD + [
    "NR        4711",
    "SP 100",
    "KM 101    0.0000     100.025       0.201",
    "KM 102   99.9999     200.000       0.103",
    "RI 103  250.0004",
    "SP 200",
    "CO Nicht reduzierter Halbsatz",
    "KM 201   10.0000      50.000       0.100",
]

# ---------------------------------------------------------------------------------------------
# Dialect B: job 2-10, record number 21-24, code 27-28, point 29-38, heights sign 33 value
# 34-38 (by the distance unit), direction 39-45 and zenith 46-52 in 0.1 mgon, distance 53-59 mm.
def b(no, code, point=None, direction=None, zenith=None, dist=None, extra=()):
    f = [(21, str(no).rjust(4)), (27, str(code).rjust(2))]
    if point is not None: f.append((29, str(point).rjust(10)))
    if direction is not None: f.append((39, direction.rjust(7)))
    if zenith is not None: f.append((46, zenith.rjust(7)))
    if dist is not None: f.append((53, dist.rjust(7)))
    return rec(f + list(extra))

B = [
    b(1, 6),                                     # millimetres: heights by 1000 from now on
    b(2, 40, point=300, extra=[(2, "815".rjust(9))]),  # job 815 from the station record
    b(3, 50, extra=[(34, "01600")]),             # hi = 1.600
    b(4, 49, point=301, direction="3999990", zenith="1000000"),
    b(5, 49, point=301, direction="0000010", zenith="1000000"),
    b(6, 41, point=302, direction="1000000", zenith="1000000", dist="0123456"),
    b(7, 41, point=300, direction="1000020", zenith="1000000", dist="0123460"),  # overwrites 302
    b(8, 51, extra=[(34, "01500")]),             # t = 1.500 for 302
    b(10, 40, point=310),
    b(11, 41, point=311, direction="0100000", zenith="1000000", dist="0050000"),
    b(12, 40, point=310),
    b(13, 41, point=312, direction="0200000", zenith="1000000", dist="0060000"),
]
# Station 300, one half-set: 301 at 399.9990 and 0.0010 -> running mean 399.9990 > 300 and
# 0.0010 < 100: 400.0010, mean 400.0000; listed as the first target: 0.0000. Marks: 400-399.999
# = 0.001 and 400-0.001 = 399.999 -> -0.001, both within R1.
# 302: overwritten by the record with the station's number: 100.0020, 123.460 m; reduced to 301:
# 100.002 - 400 + 400 = 100.0020; dh = 1.6 + 6.8166e-8*123.46^2 - 1.5 = 0.101039 -> 0.101.
# Station 310: the second half-set has no target in common with the first: failed, unreduced;
# no instrument height, so no height difference (RS).
B_LST = START + header("815") + [
    station_line(300, [2]),
    "           301   0.0000    0.000    4 399.9990     0.000 ",
    "           302 100.0020  123.460    7 100.0020   123.460 ",
    "-" * 122,
    "FEHLER: Halbsatz 2 ohne gemeinsames Ziel mit dem vorigen Halbsatz bei Standpunkt 310",
    station_line(310, [10, 12]),
    "           311   0.0000   50.000   11  10.0000    50.000 " + " " * 21,
    "           312  10.0000   60.000" + " " * 25 + "   13  20.0000  .000 ",
    "-" * 122,
    "Keine Grenzwertueberschreitungen festgestellt.",
]
B_MESS = MESS_HEAD + [
    "NR         815",
    "SP 300",
    "RI 301    0.0000",
    "KM 302  100.0020     123.460       0.101",
    "SP 310",
    "CO Nicht reduzierter Halbsatz",
    "RS 311   10.0000      50.000",
    "SP 310",
    "CO Nicht reduzierter Halbsatz",
    "RS 312   20.0000      60.000",
]

# ---------------------------------------------------------------------------------------------
# Dialect C: a "***" title line, code 1-2, point 10-17 + 20 + 23-27, height 34-41, type 43,
# direction 45-53, values 55-63 and 65-74; record number = count of the lines after the title.
def c(code, point="", point2="", point3="", height=None, typ=None, direction=None, w1=None, w2=None, extra=()):
    f = [(1, str(code).rjust(2)), (10, point.rjust(8)), (20, point2), (23, point3)]
    if height is not None: f.append((34, height.rjust(8)))
    if typ is not None: f.append((43, typ))
    if direction is not None: f.append((45, direction.rjust(9)))
    if w1 is not None: f.append((55, w1.rjust(9)))
    if w2 is not None: f.append((65, w2.rjust(10)))
    return rec(f + list(extra))

C = [
    "*** Orvo recorder test file",
    rec([(1, "80"), (34, "  0.0000"), (43, "  0.0000"), (52, "  0.0000"), (61, "  0.0000"), (70, "  0.0000")]),
    c(20, "400", height="1.500"),
    c(41, "501", height="1.200", typ="1", direction="50.0000", w1="100.000", w2="10.000"),
    c(41, "40", "1", "00001", typ="2", direction="150.0000", w1="100.0000", w2="80.000"),
    c(41, "503", typ="3", direction="250.0000", w2="30.000"),
    c(41, "504", typ="3", direction="300.0000", w2="100.000"),
    rec([(1, "35"), (4, "    0.100"), (14, "    0.000")]),  # lateral 0.100 m on 504
    c(99, "7"),                                     # other codes are passed over
]
# Station 400 (record 2), one half-set, hi 1.500:
# 501 type 1: z = atan2(100, 10 - 6.8166e-4) -> 93.6553 gon, slope 100/sin z; reduces back to
#   e = 100.000 and dh = hi + w2 - t = 1.5 + 10 - 1.2 = 10.300.
# 40100001 type 2: z 100, slope 80 -> e 80.000, dh = 1.5 + 6.8166e-8*6400 - 0 = 1.500436 -> 1.500.
# 503 type 3: horizontal 30.000, no zenith angle: no height difference (RS).
# 504 type 3: 100.000 with a lateral eccentricity of 0.100: direction + atan(0.001)*rho
#   = 300.0000 + 0.0636618 = 300.0637, distance sqrt(100^2 + 0.1^2) = 100.00005 -> 100.000.
# Reduced to 501 (50.0000): 0.0000, 100.0000, 200.0000, 250.0637.
C_LST = START + header("0") + [
    station_line(400, [2]),
    "           501   0.0000  100.000    3  50.0000   100.000 ",
    "      40100001 100.0000   80.000    4 150.0000    80.000 ",
    "           503 200.0000   30.000    5 250.0000    30.000 ",
    "           504 250.0637  100.000    6 300.0637   100.000 ",
    "-" * 122,
    "Keine Grenzwertueberschreitungen festgestellt.",
]
C_MESS = MESS_HEAD + [
    "NR           0",
    "SP 400",
    "KM 501    0.0000     100.000      10.300",
    "KM 40100001  100.0000      80.000       1.500",
    "RS 503  200.0000      30.000",
    "RS 504  250.0637     100.000",
]

if __name__ == "__main__":
    write("dialect_a.RLF", A)
    write("dialect_b.RLF", B, crlf=False)
    write("dialect_c.RLF", C)
    for name, lines in [("dialect_a.LST", A_LST), ("dialect_a.MESS", A_MESS),
                        ("dialect_b.LST", B_LST), ("dialect_b.MESS", B_MESS),
                        ("dialect_c.LST", C_LST), ("dialect_c.MESS", C_MESS)]:
        with open(name + ".expected", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
