#!/bin/sh
# Renders a manual page as man shows it, at 80 columns in a UTF-8 locale with
# every groff warning on (-ww); fails on any warning or an empty page.
#   check_render.sh PAGE
set -eu
page=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>"$err")
if [ -s "$err" ]; then
    echo "$page: warnings while rendering:"
    cat "$err"
    exit 1
fi
case $text in
*NAME*SYNOPSIS*DESCRIPTION*EXIT\ STATUS*) ;;
*)
    echo "$page: no NAME, SYNOPSIS, DESCRIPTION and EXIT STATUS in the rendered page:"
    printf '%s\n' "$text" | head -20
    exit 1
    ;;
esac
