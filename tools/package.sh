#!/usr/bin/env bash
# Builds the Debian package (debian/) with dpkg-buildpackage from a copy of
# the source tree, checks it as a distribution would, and tries it as a user
# would: unpacked into a scratch root, its programs the only ones on PATH.
#   tools/package.sh [--install] [BUILD_DIR]      default: build
# BUILD_DIR is a configured build tree (tools/setup.sh makes build/); the
# package and everything made on the way are left in BUILD_DIR/package/.
# With --install (as root or through sudo, where the package is not
# installed yet) it also installs the package with dpkg, runs the tests on
# the installed programs, then removes and purges it and checks that no file
# of it is left.
# Checks:
#   - lintian finds no error and no warning in the binary packages, the
#     .changes and the source package, and no tag of hardening or stripping
#     at any level;
#   - the symbols are in the -dbgsym package;
#   - Depends names the package of every shared library that an installed
#     program links; Recommends names those of SDL2, libsixel, libcups and cairo,
#     which are opened at run time;
#   - cmake --install puts the same files in the same places (the package
#     adds its copyright and changelog, and compresses large documents);
#   - the autopkgtest tests (debian/tests) pass on the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="Usage: tools/package.sh [--install] [BUILD_DIR]"
install=no
case ${1:-} in
  --help) echo "$usage"; exit 0 ;;
  --install) install=yes; shift ;;
  -*) echo "tools/package.sh: unrecognized option '$1'" >&2
      echo "Try 'tools/package.sh --help' for more information." >&2; exit 2 ;;
esac
build=$(realpath -m "${1:-build}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "package: $build is not a configured build tree (run tools/setup.sh)" >&2
  exit 1
fi

failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}
give_up() {
  echo "package: $*" >&2
  exit 1
}

name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
out=$build/package
rm -rf "$out"
mkdir -p "$out"

# The source as it stands, committed or not (ignored files left out), so that
# the build leaves the working tree as it was.
src=$out/$name-$version
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude=./stage -cf - . | tar -xf - -C "$src"
fi

(cd "$out" && dpkg-source -b "$name-$version" >source.log 2>&1) ||
  give_up "dpkg-source failed: $(cat "$out/source.log")"
(cd "$src" && dpkg-buildpackage -us -uc -b -j"$(nproc)" >"$out/build.log" 2>&1) || {
  tail -40 "$out/build.log" >&2
  give_up "dpkg-buildpackage failed; the log is $out/build.log"
}
deb=$out/${name}_${version}_$arch.deb
dbgsym=$out/$name-dbgsym_${version}_$arch.deb
changes=$out/${name}_${version}_$arch.changes
[ -f "$deb" ] || give_up "dpkg-buildpackage made no $deb"
[ -f "$dbgsym" ] || fail "dpkg-buildpackage made no $dbgsym"

# lintian, information-level tags included.
status=0
lintian --fail-on error,warning -I "$changes" "$out/${name}_$version.dsc" \
  >"$out/lintian.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "lintian found errors or warnings:"$'\n'"$(cat "$out/lintian.log")"
grep -E '^[A-Z]: [^ ]+: (hardening-|unstripped-|binary-has-unneeded-section|debug-file)' \
  "$out/lintian.log" >&2 && fail "lintian found unhardened or unstripped binaries"

root=$out/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin

# The symbols of every program are in the -dbgsym package, by build id.
dbgroot=$out/dbgsym
[ ! -f "$dbgsym" ] || dpkg-deb -x "$dbgsym" "$dbgroot"
for program in "$bin"/*; do
  id=$(readelf -n "$program" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  [ -f "$dbgroot/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "$(basename "$program") has no symbols in $(basename "$dbgsym")"
done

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
    # awk reads to the end (no exit), so that the writer never meets a
    # closed pipe, which pipefail would count as a failure.
    path=$(ldd "$program" | awk -v so="$soname" '
      found == "" && $1 == so && $2 == "=>" { found = $3 }
      found == "" && $1 ~ ("/" so "$") { found = $1 }
      END { print found }')
    package=""
    [ -z "$path" ] || package=$(owner "$path")
    if [ -z "$package" ]; then
      fail "$(basename "$program") links $soname ($path), which no installed package holds"
    elif ! in_field "$depends" "$package"; then
      fail "$(basename "$program") links $soname of $package, not in Depends: $depends"
    fi
  done
done
for soname in libSDL2-2.0.so.0 libsixel.so.1 libcups.so.2 libcairo.so.2; do
  path=$(ldconfig -p | awk -v so="$soname" 'found == "" && $1 == so { found = $NF } END { print found }')
  package=""
  [ -z "$path" ] || package=$(owner "$path")
  if [ -n "$package" ] && ! in_field "$recommends" "$package"; then
    fail "$soname of $package is not in Recommends: $recommends"
  fi
done

# cmake --install lays out the same files. The package adds its copyright
# and changelog and compresses the larger documents.
cmake --build "$build" -j "$(nproc)" >/dev/null
stage=$out/stage
cmake --install "$build" --prefix "$stage" >/dev/null
doc=./share/doc/$name
diff <(cd "$root/usr" && find . -type f | grep -vxF -e "$doc/copyright" -e "$doc/changelog.gz" |
         sed "\\|^$doc/[^/]*\\.gz\$|s|\\.gz\$||" | sort) \
     <(cd "$stage" && find . -type f | sort) \
  >"$out/layout.diff" || fail "cmake --install and the package differ: $out/layout.diff"

# The autopkgtest tests, on the unpacked package.
mkdir "$out/run"
STATION_PACKAGE_ROOT=$root AUTOPKGTEST_TMP=$out/run debian/tests/sample-day 2>&1 |
  sed 's/^/  /' >&2 || fail "the autopkgtest tests failed on the unpacked package"

if [ "$failures" -gt 0 ]; then
  echo "package: $failures checks failed; the unpacked package is in $root" >&2
  exit 1
fi

echo "package: $deb builds clean and runs (Depends: $depends; Recommends: $recommends)"

if [ "$install" = yes ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
    give_up "$name is installed already: not installing over it"
  fi
  # The package's paths that are not there before it is installed must be
  # gone after it is purged, its records in dpkg's database too.
  paths=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./*|/|; s|/$||' | grep .)
  new_paths=$(while IFS= read -r path; do
                [ -e "$path" ] || [ -L "$path" ] || echo "$path"
              done <<<"$paths")
  $sudo dpkg -i "$deb" >"$out/install.log" 2>&1 ||
    give_up "dpkg could not install $deb: $(cat "$out/install.log")"
  mkdir "$out/run-installed"
  AUTOPKGTEST_TMP=$out/run-installed debian/tests/sample-day 2>&1 | sed 's/^/  /' >&2 ||
    fail "the autopkgtest tests failed on the installed package"
  $sudo dpkg -r "$name" >>"$out/install.log" 2>&1 || fail "dpkg could not remove $name"
  $sudo dpkg -P "$name" >>"$out/install.log" 2>&1 || fail "dpkg could not purge $name"
  while IFS= read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after the purge"; fi
  done <<<"$new_paths"
  left=$(ls /var/lib/dpkg/info/"$name".* /var/lib/dpkg/info/"$name":* 2>/dev/null || true)
  [ -z "$left" ] || fail "dpkg keeps records of the purged package: $left"
  if [ "$failures" -gt 0 ]; then
    echo "package: $failures checks of the installed package failed" >&2
    exit 1
  fi
  echo "package: installed with dpkg, ran from PATH, removed and purged without a trace"
fi
