#!/usr/bin/env bash
# Times the network plot on generated 2D projects (bench/chain/make_project.py).
#
#   bench/kpx/run_kpx.sh [points ...]     default 20000 100000
#
# For each size: kpx_bench (load and draw, redraw after pan and zoom; best of five, in-process)
# and the whole program, kpx --export of a PNG and kpx --export-dxf (KPX.DXF and KPX.PLT at
# 1 : 1000), under /usr/bin/time.
# LOTA_BIN names the directory of the programs (default build/bin), LOTA_BENCH_DIR the scratch
# directory (default /tmp/lota-bench).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${LOTA_BIN:-$here/build/bin}"
work="${LOTA_BENCH_DIR:-/tmp/lota-bench}"
[ $# -gt 0 ] || set -- 20000 100000
for n in "$@"; do
  d="$work/kpx-2d-$n"
  if [ ! -e "$d/LOTA.EIN" ]; then
    rm -rf "$d"
    mkdir -p "$d"
    python3 "$here/bench/chain/make_project.py" "$d" 2d "$n" >/dev/null
  fi
  "$bin/kpx_bench" "$d"
  XDG_CONFIG_HOME="$d/config" /usr/bin/time -f "kpx --export $n points: wall %e s, CPU %U + %S s, peak %M KiB, exit %x" \
    "$bin/kpx" --export "$d/LOTA.png" "$d/LOTA.EIN"
  XDG_CONFIG_HOME="$d/config" /usr/bin/time -f "kpx --export-dxf $n points: wall %e s, CPU %U + %S s, peak %M KiB, exit %x" \
    "$bin/kpx" --export-dxf "$d/LOTA.EIN" >/dev/null
done
