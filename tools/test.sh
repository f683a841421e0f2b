#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test.
#   tools/test.sh             the normal build, in build/
#   tools/test.sh --sanitize  a build with AddressSanitizer and
#                             UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
options=(-DSTATION_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  options+=(-DSTATION_SANITIZE=ON -DSTATION_BENCH=OFF)
fi
tools/setup.sh "$build_dir" "${options[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
