#!/usr/bin/env bash
# Builds each fuzz target with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs it for a bounded time; a crash, a
# leak, a sanitizer report or a target's own check fails the run.
#   tools/fuzz.sh [SECONDS]   default 60, shared evenly between the targets
#                             (so CI's total fuzzing time stays SECONDS)
# Works in build-fuzz/; a failing input is left in build-fuzz/NAME/ as crash-*.
#
# The targets, one a line: name, what it reads (for the messages), its
# sources. Each has a seeds_NAME function below that writes its seed inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
  ''|*[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

targets=(
  "layout_fuzz|printer streams|prnview/layout.cpp prnview/fuzz/layout_fuzz.cpp"
  "monitor_log_fuzz|monitor logs|flareplot/monitor_log.cpp platform/dosfile.cpp flareplot/fuzz/monitor_log_fuzz.cpp"
)

# The kinds of stream the station prints.
seeds_layout_fuzz() {
  printf 'A\r\n\x1bT16\x1bD\x1bS0004\x01\x80\x55\xff\r\n\x1bA\x1bM' >"$1/seed-image"
  printf '     \x86\xae\x86\xa2\x86\xb2\r\n     \x86\xa4  no.\x86\xa4\r\n\x86\xbe\x86\xc6\r\n\x86\xb6\x86\xba\r\n\x0c' \
    >"$1/seed-sheet"
  printf '\x88\x9f\x83\x41 \xb1\x1bQ\x1bT9\x1bS99' >"$1/seed-odd"
}

# Logs as the monitor writes them, and in other printf forms.
seeds_monitor_log_fuzz() {
  printf '248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147\r\n249 06:00:02 325 201 220 266 0 99.01 74.94 1.0276\r\n' \
    >"$1/seed-usual"
  printf ' +248\t06:00:00 -12 +199 2210 2.5e1 0 0x1.8 inf 39.617130\r\n250 06:00:04 1 2 3 nan 5 1e+ -.5 -1.5e-3\x1a9' \
    >"$1/seed-odd"
  printf '1\n10:00:00\n1\n2\n3\n4e5\n-70000\n0x.8p1\n-infinity\n1.000000059604644775390625000001\n' >"$1/seed-lines"
}

slices=${#targets[@]}
share=$(( seconds / slices ))
if [ "$share" -lt 1 ]; then share=1; fi

for entry in "${targets[@]}"; do
  IFS='|' read -r name reads sources <<<"$entry"
  out=build-fuzz/$name
  mkdir -p "$out/corpus"
  # shellcheck disable=SC2086
  clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined $sources -o "$out/$name"
  "seeds_$name" "$out/corpus"
  (
    cd "$out"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      "./$name" -max_total_time="$share" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 corpus >fuzz.log 2>&1
  ) || {
    tail -n 60 "$out/fuzz.log" >&2
    echo "fuzz: $name failed on one of its $reads; the input is in $out/ (log: $out/fuzz.log)" >&2
    exit 1
  }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz.log")
  echo "fuzz: $name: ${runs:-?} $reads read in $share s without a fault (log: $out/fuzz.log)"
done
