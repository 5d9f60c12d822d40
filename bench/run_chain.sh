#!/usr/bin/env bash
# Times the chain programs on synthetic networks.
#
#   bench/run_chain.sh solver [points ...]      lotamain alone on solver files written directly
#                                               (2D network; default 10000 100000), plus a
#                                               levelling network of one million rows
#   bench/run_chain.sh chain 2d|level|gps <points>
#                                               the whole chain on a generated project:
#                                               lotasort, then passes of lotaein, lotamain,
#                                               lotadatr and lotaaus until lotaaus ends them
#
# LOTA_BIN names the directory of the programs (default build/bin), LOTA_BENCH_DIR the scratch
# directory (default /tmp/lota-bench). Each program runs under /usr/bin/time: wall time, CPU time
# (user + system; on a machine shared with other work the steadier figure) and peak memory.
# lotamain's own step times come from LOTAMAIN.LST.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${LOTA_BIN:-$here/build/bin}"
work="${LOTA_BENCH_DIR:-/tmp/lota-bench}"
mode="${1:-solver}"
shift || true

timed() {  # label, command...
  local label="$1"; shift
  /usr/bin/time -f "$label: wall %e s, CPU %U + %S s, peak %M KiB, exit %x" "$@"
}

steps() {  # the step times of LOTAMAIN.LST
  tr -d '\r' < LOTAMAIN.LST | iconv -f cp1252 -t utf-8 |
    grep -E 'Unbekannte:|Beobachtungsgleichungen:|Ordnung:|Nicht-Null|  .*:.* s$|FEHLER' || true
}

case "$mode" in
  solver)
    [ $# -gt 0 ] || set -- 10000 100000
    for n in "$@"; do
      d="$work/solver-2d-$n"; rm -rf "$d"; mkdir -p "$d"; cd "$d"
      "$bin/lota_solver_network" . 2d "$n"
      timed "lotamain 2d $n" "$bin/lotamain"
      steps
    done
    d="$work/solver-level"; rm -rf "$d"; mkdir -p "$d"; cd "$d"
    "$bin/lota_solver_network" . level 333334
    timed "lotamain level 333334 points" "$bin/lotamain"
    steps
    ;;
  chain)
    kind="${1:?kind}"; n="${2:?points}"
    d="$work/chain-$kind-$n"; rm -rf "$d"; mkdir -p "$d"
    python3 "$here/bench/chain/make_project.py" "$d" "$kind" "$n"
    cd "$d"
    start=$(date +%s.%N)
    timed lotasort "$bin/lotasort" "$d/LOTA.EIN"
    for pass in 1 2 3 4 5 6 7 8 9 10; do
      listing=LOTA.VDA; [ "$pass" -gt 1 ] && listing=NUL
      timed "lotaein (pass $pass)" "$bin/lotaein" "$d/LOTA.srt" "$listing"
      timed "lotamain (pass $pass)" "$bin/lotamain"
      steps
      if [ -e NFREI.A ]; then timed "lotadatr (pass $pass)" "$bin/lotadatr"; fi
      rc=0; timed "lotaaus (pass $pass)" "$bin/lotaaus" "$d/LOTA.srt" || rc=$?
      [ "$rc" -eq 2 ] || break
    done
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "chain: wall %.2f s\n", b - a }'
    ;;
  *)
    sed -n '2,15p' "$0"; exit 2 ;;
esac
echo "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
