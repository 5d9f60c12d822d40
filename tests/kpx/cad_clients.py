#!/usr/bin/env python3
"""Reads KPX.DXF and KPX.PLT of a directory with programs that kpx did not write.

    cad_clients.py DIR

Prints one JSON object:
  dxf_errors        errors of ezdxf's recover.readfile + audit (fixes are not errors)
  entities          {"TYPE/LAYER": count} of the model space
  linetypes         {"name": count}, from the raw group-code pairs (an audit may reset them)
  dxf_lines         lines of the file
  frame             [min x, max x, min y, max y] over every vertex, null without one
  hpgl              lines, segments (pen-down moves of non-zero length), dashed (of those),
                    zero (pen-downs without a move), labels, circles, pen_up (every line ends
                    with the pen raised)
  png_bytes         size of the PNG that hp2xx renders from "IN;SP1;" + KPX.PLT (null without
                    hp2xx); hp2xx_exit its exit code
Exits 77 when ezdxf cannot be imported.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

try:
    from ezdxf import recover
except ImportError:
    print("ezdxf is not installed", file=sys.stderr)
    sys.exit(77)


def read_dxf(path):
    doc, auditor = recover.readfile(path)
    msp = doc.modelspace()
    entities = Counter(f"{e.dxftype()}/{e.dxf.layer}" for e in msp)
    xs, ys = [], []
    for e in msp:
        for key in ("start", "end", "location", "insert", "center"):
            if e.dxf.hasattr(key):
                v = e.dxf.get(key)
                xs.append(v.x)
                ys.append(v.y)
    with open(path, "rb") as f:
        raw = f.read().split(b"\r\n")
    if raw and raw[-1] == b"":
        raw.pop()
    linetypes = Counter(raw[i + 1].decode("cp1252") for i in range(0, len(raw) - 1, 2) if raw[i].strip() == b"6")
    return {
        "dxf_errors": len(auditor.errors),
        "entities": dict(entities),
        "linetypes": dict(linetypes),
        "dxf_lines": len(raw),
        "frame": [min(xs), max(xs), min(ys), max(ys)] if xs else None,
    }


MNEMONIC = re.compile(r"[A-Za-z]{2}")


def read_hpgl(path):
    """The subset of HPGL/2 the export writes: PA, PR, PD, PU with coordinate pairs ended by ";"
    or the next mnemonic, CI, LT / LT-2, SI, and LB ended by ETX."""
    with open(path, "rb") as f:
        text = f.read().decode("cp1252")
    lines = text.split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = {"lines": len(lines), "segments": 0, "dashed": 0, "zero": 0, "labels": 0, "circles": 0, "pen_up": True}
    x = y = 0.0
    relative = False
    dashed = False
    for line in lines:
        pen_down = False
        i = 0
        while i < len(line):
            if line[i] in " ;\t":
                i += 1
                continue
            m = MNEMONIC.match(line, i)
            if not m:
                raise ValueError(f"not an instruction at {i}: {line!r}")
            mn = m.group(0).upper()
            i = m.end()
            if mn == "LB":
                end = line.index("\x03", i)
                out["labels"] += 1
                i = end + 1
                continue
            j = i
            while j < len(line) and line[j] not in ";" and not line[j].isalpha():
                j += 1
            args = [float(a) for a in line[i:j].replace(",", " ").split()]
            i = j
            if mn in ("PA", "PR"):
                relative = mn == "PR"
            if mn == "PD":
                pen_down = True
                if not args:
                    out["zero"] += 1
            elif mn == "PU":
                pen_down = False
            elif mn == "LT":
                dashed = bool(args) and args[0] == -2
                continue
            elif mn == "CI":
                out["circles"] += 1
                continue
            if mn in ("PA", "PR", "PD", "PU"):
                if len(args) % 2:
                    raise ValueError(f"odd coordinates in {line!r}")
                for k in range(0, len(args), 2):
                    nx, ny = (x + args[k], y + args[k + 1]) if relative else (args[k], args[k + 1])
                    if pen_down:
                        if (nx, ny) == (x, y):
                            out["zero"] += 1
                        else:
                            out["segments"] += 1
                            out["dashed"] += dashed
                    x, y = nx, ny
        if pen_down:
            out["pen_up"] = False
    return out


def render_hpgl(path):
    if shutil.which("hp2xx") is None:
        return None, None
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "v.hpgl")
        png = os.path.join(tmp, "v.png")
        with open(path, "rb") as f, open(src, "wb") as g:
            g.write(b"IN;SP1;" + f.read())
        r = subprocess.run(["hp2xx", "-q", "-m", "png", "-f", png, src], capture_output=True, timeout=120)
        size = os.path.getsize(png) if os.path.exists(png) else 0
        return size, r.returncode


def main():
    d = sys.argv[1]
    result = read_dxf(os.path.join(d, "KPX.DXF"))
    result["hpgl"] = read_hpgl(os.path.join(d, "KPX.PLT"))
    result["png_bytes"], result["hp2xx_exit"] = render_hpgl(os.path.join(d, "KPX.PLT"))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
