#!/bin/sh
# Runs the user guide's loop over a folder of logs (the bash block after
# "Every day of a folder of logs") with the built programs first on PATH, over
# a folder that holds the sample day under two dates and a log whose name is
# no date: the two days are plotted, the third is said to be not plotted.
#   guide_loop.sh GUIDE BIN_DIR SAMPLE_LOG
set -eu
guide=$1 bin=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk '/^Every day of a folder of logs/ { found = 1 }
     found && /^```bash$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside' "$guide" >"$work/loop.sh"
if [ ! -s "$work/loop.sh" ]; then
    echo "no loop over a folder of logs in $guide"
    exit 1
fi
mkdir "$work/logs"
for name in MF890715.LST MF890716.LST MF891399.LST; do
    cp "$sample" "$work/logs/$name"
done
(cd "$work" && PATH="$bin:$PATH" bash loop.sh) 2>"$work/err"

status=0
for day in 890715 890716; do
    for n in 1 2; do
        if [ ! -s "$work/plots/$day-$n.png" ] ||
            ! grep -qx "flareplot: screenshot written: plots/$day-$n.png" "$work/err"; then
            echo "plots/$day-$n.png was not written"
            status=1
        fi
    done
done
if ! grep -qx "flareplot: --date: '13/99/89' is not a date MM/DD/YY" "$work/err" ||
    ! grep -qx "logs/MF891399.LST: not plotted" "$work/err"; then
    echo "the log that names no date was not refused"
    status=1
fi
if [ -e "$work/plots/891399-1.png" ] || [ "$(wc -l <"$work/err")" -ne 6 ]; then
    echo "unexpected output:"
    status=1
fi
[ $status -eq 0 ] || cat "$work/err"
exit $status
