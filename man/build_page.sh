#!/bin/sh
# Builds one manual page: the scdoc source with its shared parts put in (a
# line "@include NAME.scd@" is replaced by parts/NAME.scd, indented as the
# line was) and @VERSION@ filled in, then the roff page and its gzip form.
#   build_page.sh SCDOC SOURCE PARTS_DIR VERSION OUT_DIR
# Writes OUT_DIR/PAGE.scd, OUT_DIR/PAGE and OUT_DIR/PAGE.gz, where PAGE is
# the source's name without .scd (flareplot.1).
set -eu
scdoc=$1 source=$2 parts=$3 version=$4 out=$5
page=$(basename "$source" .scd)

awk -v parts="$parts" -v version="$version" '
  /^[\t ]*@include [a-z-]+\.scd@$/ {
    indent = $0; sub(/@include.*/, "", indent)
    name = $0; sub(/^[\t ]*@include /, "", name); sub(/@$/, "", name)
    file = parts "/" name
    while ((status = (getline line < file)) > 0)
      print (line == "" ? "" : indent line)
    if (status < 0) { print FILENAME ": no such part: " file > "/dev/stderr"; exit 1 }
    close(file)
    next
  }
  { gsub(/@VERSION@/, version); print }
' "$source" >"$out/$page.scd.tmp"
mv "$out/$page.scd.tmp" "$out/$page.scd"
"$scdoc" <"$out/$page.scd" >"$out/$page.tmp"
mv "$out/$page.tmp" "$out/$page"
# -n: no name or time stamp in the archive, so the same page gives the same bytes.
gzip -9 -n -c "$out/$page" >"$out/$page.gz.tmp"
mv "$out/$page.gz.tmp" "$out/$page.gz"
