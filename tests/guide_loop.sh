#!/bin/sh
# Runs the user guide's loop over a folder of logs (the bash block after
# "Every day of a folder of logs") with the built programs first on PATH, over
# a folder that holds the sample day under two dates and a log whose name is
# no date: the two days are plotted, four windows of two graphs each, the
# third is said to be not plotted, once. With KEEP_DIR the plots are left
# there for a closer look.
#   guide_loop.sh GUIDE BIN_DIR SAMPLE_LOG [KEEP_DIR]
set -eu
guide=$1 bin=$2 sample=$3 keep=${4:-}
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
    for hour in 00 06 12 18; do
        for n in 1 2; do
            plot=plots/$day-$hour-$n.png
            if [ ! -s "$work/$plot" ] ||
                ! grep -qx "flareplot: screenshot written: $plot" "$work/err"; then
                echo "$plot was not written"
                status=1
            fi
        done
    done
done
if ! grep -qx "flareplot: --date: '13/99/89' is not a date MM/DD/YY" "$work/err" ||
    ! grep -qx "logs/MF891399.LST: not plotted" "$work/err"; then
    echo "the log that names no date was not refused"
    status=1
fi
if [ -n "$(find "$work/plots" -name '891399*')" ] || [ "$(wc -l <"$work/err")" -ne 18 ]; then
    echo "unexpected output:"
    status=1
fi
[ $status -eq 0 ] || cat "$work/err"
[ -z "$keep" ] || cp "$work"/plots/*.png "$keep"/ || status=1
exit $status
