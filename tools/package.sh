#!/usr/bin/env bash
# Builds the Debian package from a build tree and tries it as a user would:
# unpacks it into a scratch root and runs the programs found there, with a
# PATH that leads to no other copy of them.
#   tools/package.sh [BUILD_DIR]      default: build
# Leaves the package in BUILD_DIR/package/ and says its name. Checks:
#   - Depends names the package of every shared library that an installed
#     program links; Recommends names those of SDL2 and libsixel, which are
#     opened at run time;
#   - cmake --install puts the same files in the same places;
#   - --version of each program;
#   - flareplot plots the sample day with its screenshot as a PNG and its hard
#     copy as PDF pages (rendered by the prnview beside it), and again as a
#     batch run (the same screenshot); obslog prints the sample day's sheet
#     as PDF pages, from its dialogue and from a batch run; filersignal
#     signals a filer in an image made by station-make-memory;
#   - every manual page renders without a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="Usage: tools/package.sh [BUILD_DIR]"
case ${1:-} in
  --help) echo "$usage"; exit 0 ;;
  -*) echo "tools/package.sh: unrecognized option '$1'" >&2
      echo "Try 'tools/package.sh --help' for more information." >&2; exit 2 ;;
esac
build=$(realpath "${1:-build}")
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package: $build is not a configured build tree (run tools/demo.sh or tools/test.sh)" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

out=$build/package
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
}
deb=$(ls "$out"/*.deb)
version=$(dpkg-deb -f "$deb" Version)

failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

root=$out/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
doc=$root/usr/share/doc/station-programs

# Depends against the libraries the programs actually link.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
# The package that holds a library file, also when the file is known by its
# other name on a merged /usr.
owner() {
  local path
  for path in "$1" "${1#/usr}" "/usr$1" "$(realpath "$1")"; do
    dpkg-query --search "$path" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return
  done
  return 0
}
in_field() { [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]; }
for program in "$bin"/*; do
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v so="$soname" '
      $1 == so && $2 == "=>" { print $3; exit }
      $1 ~ ("/" so "$") { print $1; exit }')
    package=""
    [ -z "$path" ] || package=$(owner "$path")
    if [ -z "$package" ]; then
      fail "$(basename "$program") links $soname ($path), which no installed package holds"
    elif ! in_field "$depends" "$package"; then
      fail "$(basename "$program") links $soname of $package, not in Depends: $depends"
    fi
  done
done
for soname in libSDL2-2.0.so.0 libsixel.so.1; do
  path=$(ldconfig -p | awk -v so="$soname" '$1 == so { print $NF; exit }')
  package=""
  [ -z "$path" ] || package=$(owner "$path")
  if [ -n "$package" ] && ! in_field "$recommends" "$package"; then
    fail "$soname of $package is not in Recommends: $recommends"
  fi
done

# cmake --install lays out the same files.
stage=$out/stage
cmake --install "$build" --prefix "$stage" >/dev/null
diff <(cd "$root/usr" && find . -type f | sort) <(cd "$stage" && find . -type f | sort) \
  >"$out/layout.diff" || fail "cmake --install and the package differ: $out/layout.diff"

# The installed programs, with no other copy of them on PATH.
work=$out/run
mkdir -p "$work/empty"
run() { env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/empty" LC_ALL=C.UTF-8 "$@"; }

for program in flareplot obslog filersignal prnview station-make-memory station-show-flags; do
  said=$(run "$bin/$program" --version 2>&1) || fail "$program --version failed: $said"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done
said=$(run "$bin/station-make-memory" --bogus 2>&1) && fail "station-make-memory took --bogus"
[[ $said == "station-make-memory: unrecognized option '--bogus'"* ]] ||
  fail "station-make-memory --bogus says '$said'"

is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }
pdf_pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }

# flareplot: the sample day, kind 1 without the running mean, a hard copy,
# no second run.
(cd "$work" &&
  run PC98_DRIVE_A="$doc/samples/a" PC98_SCREEN=none PC98_SCREENSHOT=graph-%d.png \
    PC98_PRINTER=pdf:copy.pdf "$bin/flareplot" \
    <<<$'07/15/89\n10:00:00\n12:00:00\n120\n1nyn' >flareplot.out 2>flareplot.err) ||
  fail "flareplot failed: $(cat "$work/flareplot.err")"
if ! is_png "$work/graph-1.png"; then
  fail "flareplot wrote no PNG screenshot"
elif [ "$(head -c 24 "$work/graph-1.png" | tail -c 8 | od -An -tx1 | tr -d ' \n')" != \
       0000028000000190 ]; then
  fail "the screenshot is not 640 x 400"
fi
[ "$(pdf_pages "$work/copy.pdf")" = 1 ] || fail "the hard copy is not a one-page PDF"

# The same plot as a batch run, kind 2 after it: no window, nothing on
# standard output, the first graph exactly the dialogue's.
(cd "$work" &&
  run PC98_DRIVE_A="$doc/samples/a" "$bin/flareplot" --date 07/15/89 --start 10:00:00 \
    --end 12:00:00 --axis 120 --kind 1,2 --screenshot batch-%d.png >batch.out 2>batch.err) ||
  fail "flareplot's batch run failed: $(cat "$work/batch.err")"
[ ! -s "$work/batch.out" ] || fail "flareplot's batch run wrote on standard output"
cmp -s "$work/graph-1.png" "$work/batch-1.png" || fail "the batch run drew another graph"
is_png "$work/batch-2.png" || fail "the batch run drew no second graph"

# obslog: the sample day's fifty frames, printed on two pages.
(cd "$work" &&
  run PC98_DRIVE_B="$doc/samples/b" PC98_PRINTER=pdf:sheet.pdf "$bin/obslog" \
    <<<$'\n890715\ny' >obslog.out 2>obslog.err) ||
  fail "obslog failed: $(cat "$work/obslog.err")"
grep -q 'total: 49' "$work/obslog.out" || fail "obslog listed no totals"
[ "$(pdf_pages "$work/sheet.pdf")" = 2 ] || fail "the sheet is not a two-page PDF"
(cd "$work" &&
  run PC98_DRIVE_B="$doc/samples/b" PC98_PRINTER=pdf:batch.pdf "$bin/obslog" --date 890715 \
    --print >obslog-batch.out 2>obslog-batch.err) ||
  fail "obslog's batch run failed: $(cat "$work/obslog-batch.err")"
[ ! -s "$work/obslog-batch.out" ] || fail "obslog's batch run wrote on standard output"
[ "$(pdf_pages "$work/batch.pdf")" = 2 ] || fail "obslog's batch sheet is not a two-page PDF"

# filersignal: a filer resident in an image, then none.
export PC98_MEMORY=$work/memory
run "$bin/station-make-memory" --flags 0x05,0x7F || fail "station-make-memory failed"
status=0
run "$bin/filersignal" || status=$?
[ "$status" = 0 ] || fail "filersignal ended with $status with a filer resident"
run "$bin/station-show-flags" | grep -q '0xFF  bit 0x80 set' || fail "the flag bits are not set"
run "$bin/station-make-memory" --signature no || fail "station-make-memory failed"
status=0
run "$bin/filersignal" >/dev/null || status=$?
[ "$status" = 36 ] || fail "filersignal ended with $status with no filer resident"
unset PC98_MEMORY

for page in "$root"/usr/share/man/man1/*.1.gz; do
  said=$(sh man/check_render.sh "$page") || fail "$said"
done

if [ "$failures" -gt 0 ]; then
  echo "package: $failures checks failed; the unpacked package is in $root" >&2
  exit 1
fi
echo "package: $deb installs and runs (Depends: $depends; Recommends: $recommends)"
