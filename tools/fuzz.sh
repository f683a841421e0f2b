#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs them side by side, each for a
# bounded time; a crash, a leak or a sanitizer report in any fails the run.
#   tools/fuzz.sh [SECONDS]   default 60, the time of each target
# Works in build-fuzz/; a crashing input is left there as crash-*, each
# target's log as NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
  --help) echo "Usage: tools/fuzz.sh [SECONDS]"; exit 0 ;;
  ''|*[!0-9]*) echo "tools/fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2
               echo "Try 'tools/fuzz.sh --help' for more information." >&2; exit 2 ;;
esac

# The targets: name, longest input, the monitor log's block size (see
# below), sources (the target's own file first).
targets=(
  "layout_fuzz 65536 64 prnview/fuzz/layout_fuzz.cpp prnview/layout.cpp prnview/layout_pages.cpp"
  "frame_file_fuzz 36000 64 obslog/fuzz/frame_file_fuzz.cpp obslog/frame_listing.cpp
     obslog/observation_sheet.cpp platform/files/dosfile.cpp platform/util/report.cpp
     platform/util/process.cpp platform/program/machine.cpp"
  "monitor_log_fuzz 8192 64 flareplot/fuzz/monitor_log_fuzz.cpp flareplot/log/*.cpp
     platform/files/dosfile.cpp platform/util/settings.cpp platform/program/machine.cpp"
  # The same reader with its usual block, which holds the whole input: its
  # records are read from the block as most of a long log's are.
  "monitor_log_block_fuzz 8192 32768 flareplot/fuzz/monitor_log_fuzz.cpp flareplot/log/*.cpp
     platform/files/dosfile.cpp platform/util/settings.cpp platform/program/machine.cpp"
  "settings_fuzz 4096 64 flareplot/fuzz/settings_fuzz.cpp flareplot/dialogue/fields.cpp
     flareplot/log/*.cpp platform/files/dosfile.cpp platform/printer/printer.cpp
     platform/printer/printer_output.cpp platform/printer/printer_file.cpp
     platform/printer/printer_command.cpp platform/printer/printer_pages.cpp
     platform/printer/printer_queue.cpp platform/printer/cups_queue.cpp
     platform/console/console.cpp platform/realmem/realmem.cpp
     platform/util/*.cpp platform/display/*.cpp platform/graphics/gvram.cpp
     platform/graphics/planes_png.cpp platform/graphics/png_chunks.cpp platform/graphics/screenshot.cpp
     platform/graphics/vector_picture.cpp
     platform/cgrom/cgrom_text.cpp platform/cgrom/cgrom.cpp build-fuzz/cgrom_table.cpp
     platform/program/machine.cpp"
)

# Seeds, one function a target: the kinds of input the station has.
seeds_layout_fuzz() {
  printf 'A\r\n\x1bT16\x1bD\x1bS0004\x01\x80\x55\xff\r\n\x1bA\x1bM' >"$1/seed-image"
  printf '     \x86\xae\x86\xa2\x86\xb2\r\n     \x86\xa4  no.\x86\xa4\r\n\x86\xbe\x86\xc6\r\n\x86\xb6\x86\xba\r\n\x0c' \
    >"$1/seed-sheet"
  printf '\x88\x9f\x83\x41 \xb1\x1bQ\x1bT9\x1bS99' >"$1/seed-odd"
}
seeds_frame_file_fuzz() {
  cp samples/b/IPD/IP890715.DAT "$1/seed-sample"
  printf '\x07\x0010:00:00\0   Ha\0 1/125\0\xff\xff23:59:59\x005303A\0  1/30\0\r\n\x1a' \
    >"$1/seed-short"
}
# Logs as the monitor writes them, and in other printf forms.
seeds_monitor_log_fuzz() {
  printf '248 06:00:00 321 199 221 266 0 98.31 75.43 1.0147\r\n249 06:00:02 325 201 220 266 0 99.01 74.94 1.0276\r\n' \
    >"$1/seed-usual"
  printf ' +248\t06:00:00 -12 +199 2210 2.5e1 0 0x1.8 inf 39.617130\r\n250 06:00:04 1 2 3 nan 5 1e+ -.5 -1.5e-3\x1a9' \
    >"$1/seed-odd"
  printf '1\n10:00:00\n1\n2\n3\n4e5\n-70000\n0x.8p1\n-infinity\n1.000000059604644775390625000001\n' >"$1/seed-lines"
  # Records that seldom share a shape: read as simple records after the first few.
  awk 'BEGIN {
    srand(3)
    for (i = 0; i < 80; i++)
      printf "%d %02d:%02d:%02d %d %d %d %d %d %.*f %.*f %.*f\r\n", int(rand() * 100000), 6,
        int(i / 30), 2 * i % 60, int(rand() * 1000), int(rand() * 1000), int(rand() * 1000),
        int(rand() * 1000), int(rand() * 10000), int(rand() * 3), rand() * 100, int(rand() * 3),
        rand() * 100, int(1 + rand() * 9), rand() * 1000
  }' >"$1/seed-varied"
}
seeds_monitor_log_block_fuzz() {
  seeds_monitor_log_fuzz "$@"
}
seeds_settings_fuzz() {
  printf '\x00central_intensity=f8 local_intensity=f9 radius=f5,centre_x=-2.5e1' >"$1/seed-fields"
  printf '\x01pdf:/tmp/x-%%d.pdf' >"$1/seed-printer"
  printf '\x02/tmp' >"$1/seed-drive"
  printf '\x03utf-8' >"$1/seed-console"
  printf '\x05page-%%d-%%%%.png' >"$1/seed-pattern"
  # The display's settings: 6 + 7 * N picks the Nth of PC98_SCREEN,
  # PC98_ASPECT, PC98_SCREENSHOT, DISPLAY, WAYLAND_DISPLAY, TMUX, STY, TERM.
  printf '\x06terminal' >"$1/seed-screen"
  printf '\x0d4:3' >"$1/seed-aspect"
  printf '\x14/tmp/graph-%%d.png' >"$1/seed-screenshot"
  printf '\x1b:0' >"$1/seed-display"
  printf '\x37xterm-256color' >"$1/seed-term"
}

out=build-fuzz
# The monitor log's block made small for most targets: the inputs then run
# into its end and outgrow it, which a block of the usual size would hold
# whole. Each source is compiled once for each block size its targets have.
version=$(sed -n 's/^project(station_programs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
flags=(-std=c++20 -O1 -g -I. -Iflareplot/log -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       "-DSTATION_VERSION=\"$version\"")
# The display's headers of the window and terminal libraries (loaded at run
# time, never linked), and the PNG writer's libraries (libdeflate, and libisal
# for the screenshot).
# shellcheck disable=SC2207 # the words pkg-config gives, split
flags+=($(pkg-config --cflags sdl2 libsixel cairo))
# shellcheck disable=SC2207
libraries=(-ldl $(pkg-config --libs libdeflate libisal))
mkdir -p "$out/objects"
# The glyph table is made at build time from the system's font: the build's
# copy serves (made here when there is none yet).
glyphs=build/generated/cgrom_table.cpp
if [ ! -f "$glyphs" ]; then
  cmake -S . -B build >/dev/null && cmake --build build --target pc98_cgrom >/dev/null
fi
cp "$glyphs" "$out/cgrom_table.cpp"
# Each source compiled once, all at the same time; then each target linked.
# (An object's key: the block size, a space, the source.)
declare -A object job
for target in "${targets[@]}"; do
  # shellcheck disable=SC2206 # split into words, the sources' globs expanded
  fields=($target)
  for source in "${fields[@]:3}"; do
    object["${fields[2]} $source"]=$out/objects/${fields[2]}_${source//\//_}.o
  done
done
built=0
for key in "${!object[@]}"; do
  source=${key#* }
  # With clang and the GNU C++ library a std::string's constructor is not
  # constant, so the records that hold one (the machine's, the loaded
  # libraries') are initialised at start-up instead.
  extra=()
  case $source in
    platform/program/machine.cpp|platform/util/dynamic_library.cpp) extra=(-Dconstinit=) ;;
  esac
  clang++ "${flags[@]}" "-DMONITOR_LOG_BLOCK_SIZE=${key%% *}" "${extra[@]+"${extra[@]}"}" \
    -c "$source" -o "${object[$key]}" &
  job[$key]=$!
done
for key in "${!object[@]}"; do
  wait "${job[$key]}" || { echo "fuzz: ${key#* } did not compile" >&2; built=1; }
done
[ "$built" = 0 ] || exit 1
for target in "${targets[@]}"; do
  # shellcheck disable=SC2206
  fields=($target)
  objects=()
  for source in "${fields[@]:3}"; do objects+=("${object["${fields[2]} $source"]}"); done
  clang++ "${flags[@]}" "${objects[@]}" "${libraries[@]}" -o "$out/${fields[0]}" ||
    { echo "fuzz: ${fields[0]} did not link" >&2; exit 1; }
done

for target in "${targets[@]}"; do
  # shellcheck disable=SC2206
  fields=($target)
  name=${fields[0]}
  mkdir -p "$out/corpus/$name"
  "seeds_$name" "$out/corpus/$name"
  (cd "$out" &&
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      "./$name" -max_total_time="$seconds" -max_len="${fields[1]}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$name-" "corpus/$name" \
      >"$name.log" 2>&1) &
  job[$name]=$!
done
status=0
for target in "${targets[@]}"; do
  name=${target%% *}
  if wait "${job[$name]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log")
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$out/$name.log")
    echo "fuzz: $name: ${runs:-?} inputs in $seconds s without a fault, at most ${peak:-?} MB" \
      "(log: $out/$name.log)"
  else
    tail -n 60 "$out/$name.log" >&2
    echo "fuzz: $name failed; the input is in $out/$name-* (log: $out/$name.log)" >&2
    status=1
  fi
done
exit "$status"
