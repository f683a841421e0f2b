#!/bin/sh
# Checks that a program's --help, its manual page and its section of the user
# guide name the same settings, that every option of --help is in the manual
# page, and that every option the page describes is in --help.
#   check_settings.sh PROGRAM PAGE_SCD [GUIDE SECTION]
# PAGE_SCD is the assembled scdoc source (build/man/NAME.1.scd), whose
# ENVIRONMENT section lists the settings. SECTION is the first word of a guide
# heading (## SECTION ...), whose "Settings:" paragraph names them; a section
# without one names none.
set -eu
export LC_ALL=C
program=$1 page=$2 guide=${3:-} section=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Setting names, one a line, sorted; a drive letter stands for the whole
# family PC98_DRIVE_A .. PC98_DRIVE_Z.
settings() {
    grep -oE '(PC98|FLAREPLOT)_[A-Z0-9_]*[A-Z0-9]' |
        sed -E 's/^PC98_DRIVE_[A-Z]$/PC98_DRIVE_A..Z/' | sort -u
}
options() {
    grep -oE '(^|[^A-Za-z0-9-])--[a-z][a-z-]*[a-z]' | sed -E 's/^[^-]*//' | sort -u
}

status=0
# only WHAT FILE_A NAME_A FILE_B NAME_B: the names in A that are not in B.
only() {
    for name in $(comm -23 "$2" "$4"); do
        echo "$1 $name: in $3, not in $5"
        status=1
    done
}

"$program" --help >"$work/help"
settings <"$work/help" >"$work/help-settings"
sed -n '/^# ENVIRONMENT/,/^# /{/^# /!p;}' "$page" | settings >"$work/page-settings"
only setting "$work/help-settings" "$program --help" "$work/page-settings" "the ENVIRONMENT of $page"
only setting "$work/page-settings" "the ENVIRONMENT of $page" "$work/help-settings" "$program --help"

if [ -n "$guide" ]; then
    awk -v section="$section" '
        /^## / { inside = ($2 == section || $2 == section ","); taking = 0; next }
        inside && /^Settings:/ { taking = 1 }
        taking && /^$/ { taking = 0 }
        taking' "$guide" | settings >"$work/guide-settings"
    where="the '## $section' section of $guide"
    only setting "$work/help-settings" "$program --help" "$work/guide-settings" "$where"
    only setting "$work/guide-settings" "$where" "$work/help-settings" "$program --help"
fi

# The options both name: --help names none that the page does not, and the
# page describes none (a line "*--NAME*", its text indented below it) that
# --help does not name.
options <"$work/help" >"$work/help-options"
options <"$page" >"$work/page-options"
only option "$work/help-options" "$program --help" "$work/page-options" "$page"
awk 'previous ~ /^\*--[a-z][a-z-]*[a-z]\*/ && /^\t/ { print previous } { previous = $0 }' "$page" |
    options >"$work/page-described"
only option "$work/page-described" "the options described in $page" "$work/help-options" \
    "$program --help"
exit $status
