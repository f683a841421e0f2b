#!/usr/bin/env bash
# Builds everything (installing what is missing, the test tools included) and
# runs every test.
#   tools/test.sh             the normal build, in build/ (after tools/demo.sh
#                             only the tests and benchmarks are added to it)
#   tools/test.sh --sanitize  a build with AddressSanitizer and
#                             UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
options=()
case ${1:-} in
  "") ;;
  --sanitize)
    build_dir=build-sanitize
    options+=(-DSTATION_SANITIZE=ON -DSTATION_BENCH=OFF)
    ;;
  --help) echo "Usage: tools/test.sh [--sanitize]"; exit 0 ;;
  -*) echo "tools/test.sh: unrecognized option '$1'" >&2
      echo "Try 'tools/test.sh --help' for more information." >&2; exit 2 ;;
  *) echo "tools/test.sh: extra operand '$1'" >&2
     echo "Try 'tools/test.sh --help' for more information." >&2; exit 2 ;;
esac
tools/setup.sh --tests "$build_dir" ${options[@]+"${options[@]}"}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
