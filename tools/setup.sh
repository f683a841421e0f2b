#!/usr/bin/env bash
# Installs the Debian packages that building and running need, when they are
# missing, then configures and builds into build/ (or the directory given).
# With --tests it also installs what the tests, the fuzzing run and the
# package check need, and configures the tests and benchmarks in.
# Safe to run again: it installs nothing that is already there.
#   tools/setup.sh [--tests] [BUILD_DIR [CMAKE_OPTION ...]]
# It builds with STATION_BUILD_JOBS jobs at once (tools/demo.sh and
# tools/test.sh set it from their -j), default one a processor.
#
# Both kinds of build compile the programs with the same flags (-Werror
# included), so a test build in the demo's build directory only adds the
# tests and benchmarks and rebuilds nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="Usage: tools/setup.sh [--tests] [BUILD_DIR [CMAKE_OPTION ...]]"
tests=no
case ${1:-} in
  --help) echo "$usage"; exit 0 ;;
  --tests) tests=yes; shift ;;
  -*) echo "tools/setup.sh: unrecognized option '$1'" >&2
      echo "Try 'tools/setup.sh --help' for more information." >&2; exit 2 ;;
esac

# Building and running: the compiler and CMake, the decimal conversion, the
# glyph source, the image, compression, PDF, window, terminal-image and
# print-server client libraries, and scdoc for the manual pages.
packages=(
  g++ cmake make pkg-config libfast-float-dev
  unifont libpng-dev libdeflate-dev libisal-dev libcairo2-dev libsdl2-dev libsixel-dev
  libcups2-dev scdoc
)
if [ "$tests" = yes ]; then
  # The tests: GoogleTest and the benchmark library, the format check,
  # valgrind, an X server, its tools, a window manager and a terminal for the
  # window tests, the sixel encoder, poppler's pdfinfo and pdftoppm, librsvg's
  # rsvg-convert, man for the manual-page check; the print server and its clients, which the
  # printing tests start; clang and its sanitizer runtime for fuzzing;
  # dpkg-dev, debhelper and lintian to build and check the Debian package;
  # python3 for the benchmarks' logs of Python's reals.
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev clang-format valgrind python3
    xvfb xdotool x11-utils openbox xterm libsixel-bin poppler-utils librsvg2-bin man-db
    cups cups-client
    clang libclang-rt-14-dev
    dpkg-dev debhelper lintian
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

build_dir=${1:-build}
shift || true
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON)
if [ "$tests" = yes ]; then
  options+=(-DSTATION_TESTS=ON -DSTATION_BENCH=ON)
elif [ ! -f "$build_dir/CMakeCache.txt" ]; then
  # A new build without the test packages; an existing one keeps its tests.
  options+=(-DSTATION_TESTS=OFF -DSTATION_BENCH=OFF)
fi
cmake -S . -B "$build_dir" "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "${STATION_BUILD_JOBS:-$(nproc)}"
