#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are
# missing, then configures and builds into build/ (or the directory given).
# Safe to run again: it installs nothing that is already there.
#   tools/setup.sh [BUILD_DIR [CMAKE_OPTION ...]]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config libfast-float-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format valgrind
  unifont libpng-dev libcairo2-dev libsdl2-dev libsixel-dev
  xvfb xdotool x11-utils libsixel-bin poppler-utils
  clang libclang-rt-14-dev
)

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
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
