#!/usr/bin/env bash
# Builds everything (installing what is missing, the test tools included) and
# runs every test.
#   tools/test.sh             the normal build, in build/ (after tools/demo.sh
#                             only the tests and benchmarks are added to it)
#   tools/test.sh --sanitize  a build with AddressSanitizer and
#                             UndefinedBehaviorSanitizer, in build-sanitize/
#   -j N                      N jobs at once for the build and for the tests
#                             (default: one a processor)
set -euo pipefail
cd "$(dirname "$0")/.."

usage="Usage: tools/test.sh [--sanitize] [-j N]"
refuse() {
  echo "tools/test.sh: $1" >&2
  echo "Try 'tools/test.sh --help' for more information." >&2
  exit 2
}
source tools/jobs.sh
build_dir=build
options=()
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --sanitize)
      build_dir=build-sanitize
      options=(-DSTATION_SANITIZE=ON -DSTATION_BENCH=OFF)
      ;;
    --help)
      echo "$usage"
      echo "Builds everything (installing what is missing) and runs every test."
      echo "  --sanitize  with AddressSanitizer and UndefinedBehaviorSanitizer,"
      echo "              in build-sanitize/ (default: build/)"
      echo "  -j N        N jobs at once for the build and the tests, 1 to 9999"
      echo "              (default: $(nproc), one a processor)"
      exit 0
      ;;
    -j*) take_jobs_option "$@"
         shift $((jobs_taken - 1)) ;;
    -*) refuse "unrecognized option '$1'" ;;
    *) refuse "extra operand '$1'" ;;
  esac
  shift
done
STATION_BUILD_JOBS=$jobs tools/setup.sh --tests "$build_dir" ${options[@]+"${options[@]}"}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
