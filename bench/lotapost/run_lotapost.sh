#!/usr/bin/env bash
# Times lotapost in batch mode on a synthetic job: N control points and a plan of N lines
# (default 100000 each) mixing every computation; the protocol goes to a file.
#
#   bench/lotapost/run_lotapost.sh [N]
#
# LOTA_BIN names the directory of the programs (default build/bin), LOTA_BENCH_DIR the scratch
# directory (default /tmp/lota-bench/lotapost).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${LOTA_BIN:-$here/build/bin}"
work="${LOTA_BENCH_DIR:-/tmp/lota-bench}/lotapost"
n="${1:-100000}"
rm -rf "$work"
mkdir -p "$work"
python3 "$here/bench/lotapost/make_plan.py" "$work" "$n"
export XDG_CONFIG_HOME="$work/config"
status=0
/usr/bin/time -f "lotapost --batch, $n points, $n plan lines: wall %e s, CPU %U + %S s, peak %M KiB" \
  "$bin/lotapost" --batch "$work/ANSCHL.KL" "$work/PLAN.RPL" >"$work/protocol.txt" 2>"$work/messages.txt" ||
  status=$?
tail -n 9 "$work/protocol.txt"
cat "$work/messages.txt"
echo "exit $status"
