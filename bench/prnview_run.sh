#!/usr/bin/env bash
# prnview on the streams the station prints: obslog's sheet of the fullest
# day (32767 frames, 820 pages) and of shorter days, and flareplot's hard
# copy. Records wall times (the best of a few runs), peak memory
# (/usr/bin/time), the sizes of the files and, when valgrind is at hand, the
# instructions (callgrind) of the whole 820-page PDF and of a PNG page (the
# sheet of 400 frames less that of 40, over the 9 pages between).
#   bench/prnview_run.sh [BUILD_DIR]      default: build
# Targets: the 820-page sheet to PDF in at most 2 s, 1.2 G instructions and
# 8 MB of file; one PNG page at 320 dpi in at most 50 ms and 60 M
# instructions; peak memory at most 30 MB and flat from 1 to 820 pages; a
# hard copy to PDF in at most 20 KB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(cd "$build/bin" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The sheet of a day of FRAMES frames: sheet-FRAMES.prn.
sheet() {
  mkdir -p "$work/day-$1"
  "$bin/make_frames" "$work/day-$1/ip890715.dat" "$1"
  PC98_CONSOLE=sjis PC98_DRIVE_A="$work/day-$1" PC98_PRINTER="file:$work/sheet-$1.prn" \
    "$bin/obslog" <<<$'a:\n890715\ny\n' >/dev/null
}

# Runs prnview with the arguments RUNS times; sets seconds (the best run, by
# the shell's clock, with the millisecond /usr/bin/time adds) and peak_kb (the
# largest, by /usr/bin/time).
measure() {
  local runs=$1
  shift
  seconds=999 peak_kb=0
  for ((k = 0; k < runs; k++)); do
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "$bin/prnview" "$@" 2>>"$work/notes"
    local end=$EPOCHREALTIME
    local s m
    s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    read -r m <"$work/time"
    if awk -v a="$s" -v b="$seconds" 'BEGIN { exit !(a < b) }'; then seconds=$s; fi
    if [ "$m" -gt "$peak_kb" ]; then peak_kb=$m; fi
  done
}

check() { # LABEL VALUE LIMIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v > l) }'; then
    echo "  ** $1: $2 is over the target $3"
    status=1
  fi
}

for frames in 40 400 4000 32767; do sheet "$frames"; done
(
  cd "$work"
  PC98_DRIVE_A="$OLDPWD/samples/a" PC98_SCREEN=none PC98_SCREENSHOT="$work/graph-%d.png" \
  PC98_CONSOLE=sjis PC98_PRINTER="file:$work/copy.prn" \
    "$bin/flareplot" <<<$'07/15/89\n09:30:00\n12:30:00\n180\n1NYN' >/dev/null 2>&1
)

echo "prnview, obslog's sheet of 32767 frames (820 pages):"
measure 3 "$work/sheet-32767.prn" -o "$work/day.pdf"
pdf_bytes=$(stat -c %s "$work/day.pdf")
echo "  to PDF        ${seconds} s, $((pdf_bytes / 1024)) KB, peak ${peak_kb} kB (targets 2 s, 8192 KB)"
check "time" "$seconds" 2
check "file" "$pdf_bytes" $((8 * 1024 * 1024))
measure 1 "$work/sheet-32767.prn" -o "$work/day-%d.png"
echo "  to PNG pages  ${seconds} s, peak ${peak_kb} kB (320 dpi)"
rm -f "$work"/day-*.png

echo "one page to PNG at 320 dpi:"
measure 5 "$work/sheet-40.prn" -o "$work/page.png"
echo "  sheet         ${seconds} s, $(stat -c %s "$work/page.png") bytes (target 0.050 s)"
check "sheet page" "$seconds" 0.050
measure 5 "$work/copy.prn" -o "$work/copy.png"
echo "  hard copy     ${seconds} s, $(stat -c %s "$work/copy.png") bytes (target 0.050 s)"
check "hard copy page" "$seconds" 0.050

echo "hard copy ($(stat -c %s "$work/copy.prn") bytes of stream) to PDF:"
measure 3 "$work/copy.prn" -o "$work/copy.pdf"
copy_bytes=$(stat -c %s "$work/copy.pdf")
echo "  ${seconds} s, ${copy_bytes} bytes (target 20480)"
check "hard copy PDF" "$copy_bytes" 20480

echo "peak memory by the number of pages (target 30720 kB, flat):"
for frames in 40 400 4000 32767; do
  pages=$(((frames + 39) / 40))
  measure 1 "$work/sheet-$frames.prn" -o "$work/m.pdf"
  pdf_kb=$peak_kb
  if [ "$frames" -le 4000 ]; then
    measure 1 "$work/sheet-$frames.prn" -o "$work/m-%d.png"
    png_kb=$peak_kb
    rm -f "$work"/m-*.png
  else
    png_kb="(above)"
  fi
  printf '  %4d pages    PDF %6s kB   PNG %8s kB\n' "$pages" "$pdf_kb" "$png_kb"
  check "peak memory at $pages pages" "$pdf_kb" 30720
  [ "$frames" -eq 40 ] && first_kb=$pdf_kb
  [ "$frames" -eq 32767 ] && last_kb=$pdf_kb
done
# Flat: 820 pages take at most 2 MB more than one.
check "memory growth from 1 to 820 pages (kB)" $((last_kb - first_kb)) 2048

# Instructions of a prnview run with the arguments (callgrind), in
# instructions.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin/prnview" "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

if command -v valgrind >/dev/null; then
  echo "instructions (callgrind):"
  pdf_ir=$(instructions "$work/sheet-32767.prn" -o "$work/day.pdf")
  echo "  820-page PDF  $(awk -v n="$pdf_ir" 'BEGIN { printf "%.3f", n / 1e9 }') G (target 1.2 G)"
  check "820-page PDF instructions" "$pdf_ir" 1200000000
  ten_ir=$(instructions "$work/sheet-400.prn" -o "$work/ten-%d.png")
  one_ir=$(instructions "$work/sheet-40.prn" -o "$work/one.png")
  rm -f "$work"/ten-*.png
  page_ir=$(((ten_ir - one_ir) / 9))
  echo "  PNG page      $(awk -v n="$page_ir" 'BEGIN { printf "%.1f", n / 1e6 }') M" \
    "(a run of one page: $(awk -v n="$one_ir" 'BEGIN { printf "%.1f", n / 1e6 }') M; target 60 M)"
  check "PNG page instructions" "$page_ir" 60000000
else
  echo "instructions: valgrind is not at hand"
fi

if [ -s "$work/notes" ]; then
  echo "notes on standard error:"
  sort "$work/notes" | uniq -c | head -5
fi
exit $status
