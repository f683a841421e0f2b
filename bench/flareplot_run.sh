#!/usr/bin/env bash
# flareplot run whole on a log of 30000 records with scripted answers: one
# kind-1 graph over the whole day, the screenshot written. Records the wall
# time and peak memory (/usr/bin/time) and the instruction count
# (callgrind, repeatable on a noisy machine).
#   bench/flareplot_run.sh [BUILD_DIR]      default: build
# Targets: at most 25 million instructions and 4 MB peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/make_monitor_log" --records 30000 "$work/MF890715.LST"
answers=$'07/15/89\n06:00:00\n23:59:59\n1000\n1nnn'

run() {
  PC98_CONSOLE=sjis PC98_DRIVE_A="$work" PC98_SCREEN=none \
  PC98_SCREENSHOT="$work/graph-%d.png" PC98_PRINTER="file:$work/printer.prn" \
    "$@" <<<"$answers" >/dev/null 2>>"$work/notes"
}

run /usr/bin/time -f '%e %M' -o "$work/time" "$bin/flareplot"
read -r seconds peak_kb <"$work/time"

instructions=n/a
if command -v valgrind >/dev/null; then
  run valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$bin/flareplot"
  instructions=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out")
fi

echo "flareplot, 30000 records, one graph with its screenshot:"
echo "  wall time     ${seconds} s"
echo "  peak memory   ${peak_kb} kB (target 4096 kB)"
echo "  instructions  ${instructions} (target 25000000)"
status=0
if [ "$peak_kb" -gt 4096 ]; then status=1; fi
if [ "$instructions" != n/a ] && [ "$instructions" -gt 25000000 ]; then status=1; fi
exit $status
