#!/usr/bin/env bash
# Builds the printer-stream reader's fuzz target with clang and libFuzzer
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs it for a
# bounded time; a crash, a leak or a sanitizer report fails the run.
#   tools/fuzz.sh [SECONDS]   default 60
# Works in build-fuzz/; a crashing input is left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
  --help) echo "Usage: tools/fuzz.sh [SECONDS]"; exit 0 ;;
  ''|*[!0-9]*) echo "tools/fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2
               echo "Try 'tools/fuzz.sh --help' for more information." >&2; exit 2 ;;
esac

out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined \
  prnview/layout.cpp prnview/fuzz/layout_fuzz.cpp -o "$out/layout_fuzz"

# Seeds: the kinds of stream the station prints.
printf 'A\r\n\x1bT16\x1bD\x1bS0004\x01\x80\x55\xff\r\n\x1bA\x1bM' >"$out/corpus/seed-image"
printf '     \x86\xae\x86\xa2\x86\xb2\r\n     \x86\xa4  no.\x86\xa4\r\n\x86\xbe\x86\xc6\r\n\x86\xb6\x86\xba\r\n\x0c' \
  >"$out/corpus/seed-sheet"
printf '\x88\x9f\x83\x41 \xb1\x1bQ\x1bT9\x1bS99' >"$out/corpus/seed-odd"

cd "$out"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ./layout_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus >fuzz.log 2>&1 || {
    tail -n 60 fuzz.log >&2
    echo "fuzz: the stream reader failed; the input is in $out/ (log: $out/fuzz.log)" >&2
    exit 1
  }
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' fuzz.log)
echo "fuzz: ${runs:-?} streams read in $seconds s without a fault (log: $out/fuzz.log)"
