#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs flareplot on the
# sample day 07/15/89 with scripted answers: one graph of every kind between
# 10:00:00 and 12:00:00 on a 120-minute time axis, kinds 2 and 6 also with the
# running mean. Each graph is saved as a PNG; the dialogue goes to a
# transcript beside them.
#   tools/demo.sh [-j N] [OUT_DIR]   default: build/demo; N jobs at once for
#                                    the build (default: one a processor)
# It installs only what building and running need; tools/test.sh adds the
# test tools and builds on in the same build/.
set -euo pipefail
cd "$(dirname "$0")/.."

refuse() {
  echo "tools/demo.sh: $1" >&2
  echo "Try 'tools/demo.sh --help' for more information." >&2
  exit 2
}
source tools/jobs.sh
jobs=$(nproc)
out=
while [ $# -gt 0 ]; do
  case $1 in
    --help)
      echo "Usage: tools/demo.sh [-j N] [OUT_DIR]"
      echo "Builds the programs (installing what is missing) and plots the sample day in"
      echo "every graph kind as OUT_DIR/graph-1.png ... graph-9.png (default: build/demo)."
      echo "  -j N  N jobs at once for the build, 1 to 9999"
      echo "        (default: $(nproc), one a processor)"
      exit 0
      ;;
    -j*) take_jobs_option "$@"
         shift $((jobs_taken - 1)) ;;
    -*) refuse "unrecognized option '$1'" ;;
    *) [ -z "$out" ] || refuse "extra operand '$1'"
       out=$1 ;;
  esac
  shift
done

STATION_BUILD_JOBS=$jobs tools/setup.sh build >&2

out=${out:-build/demo}
mkdir -p "$out"
rm -f "$out"/graph-*.png

# Line answers end with Enter; the menu, running-mean, hard-copy and
# run-again answers are single keys.
window=$'10:00:00\n12:00:00\n120\n'
answers=$'07/15/89\n'
for graph in 1n 2n 2y 3n 4n 5n 6n 6y 7n; do
  answers+="${window}${graph}ny"
done
answers=${answers%y}n

# The sample log has the disc's centre and radius in fields 1, 6 and 5.
FLAREPLOT_FIELDS="central_intensity=f8 local_intensity=f9 radius=f5 centre_x=f1 centre_y=f6" \
PC98_DRIVE_A=samples/a \
PC98_SCREENSHOT="$out/graph-%d.png" \
  build/bin/flareplot <<<"$answers" >"$out/dialogue.txt" 2>"$out/notes.txt" || {
    echo "demo: flareplot failed; see $out/notes.txt" >&2
    exit 1
  }

echo "flareplot plotted the sample day 07/15/89, 10:00:00 to 12:00:00:"
n=0
for graph in "kind 1, apparent flare area" \
             "kind 2, total flare brightness / local intensity" \
             "kind 2 with the running mean" \
             "kind 3, central intensity" \
             "kind 4, local intensity" \
             "kind 5, local / central intensity" \
             "kind 6, Max/Local, x and y offsets, central intensity" \
             "kind 6 with the running mean" \
             "kind 7, disc radius and centre"; do
  n=$((n + 1))
  if [ ! -f "$out/graph-$n.png" ]; then
    echo "demo: $out/graph-$n.png was not written; see $out/notes.txt" >&2
    exit 1
  fi
  echo "  $out/graph-$n.png   $graph"
done
echo "The dialogue as the program wrote it: $out/dialogue.txt"
