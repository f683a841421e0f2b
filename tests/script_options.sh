#!/bin/sh
# tools/demo.sh and tools/test.sh take -j N, say so in --help, and refuse a
# bad N with status 2 and two lines on standard error, before they build or
# install anything.
#   script_options.sh SOURCE_DIR
set -u
cd "$1" || exit 1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

status=0
for script in tools/demo.sh tools/test.sh; do
    if ! "$script" --help | grep -q -- '-j N .*N jobs at once'; then
        echo "$script --help does not say what -j N does"
        status=1
    fi
    for value in 0 -1 x 2x 10000 ''; do
        out=$("$script" -j "$value" 2>"$err")
        said=$?
        expected="$script: -j takes a whole number from 1 to 9999, not '$value'
Try '$script --help' for more information."
        if [ $said -ne 2 ] || [ -n "$out" ] || [ "$(cat "$err")" != "$expected" ]; then
            echo "$script -j '$value': status $said, said:"
            cat "$err"
            status=1
        fi
    done
    out=$("$script" -j 2>"$err")
    said=$?
    if [ $said -ne 2 ] || [ -n "$out" ] ||
        [ "$(head -n 1 "$err")" != "$script: option requires an argument -- 'j'" ]; then
        echo "$script -j without a value: status $said"
        status=1
    fi
done
exit $status
