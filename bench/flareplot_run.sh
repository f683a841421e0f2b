#!/usr/bin/env bash
# flareplot run whole on a log of 30000 records with scripted answers: one
# kind-1 graph over the whole day, the screenshot written, once for each
# form a log can take (the same records as the monitor writes them, and as
# other printf forms write them: make_monitor_log --form; and logs written by
# awk's printf, which our generator does not make: awk-g with %g reals,
# awk-tabs-e with tabs and a %.6e last field, awk-padded with every field
# padded wider than its width, awk-9f with a %.9f last field, awk-e with a %e
# one, awk-17g with reals of 17 significant digits (%.17g); and varied, where values of every size and
# decimals make nearly every record's shape differ from the one before, the
# reader's worst case; and py-repr and py-round, values of every size as
# Python writes them, the reals as str() gives them (the shortest text that
# reads back, 17 significant digits at most) and rounded to six places,
# below 99 where a field has a width of four or five (as the monitor's
# values are: 100.0 would not fit, and the formatted read would stop there);
# held to the same targets as the others).
# Per form: the peak memory (/usr/bin/time) and the instruction counts
# (callgrind, repeatable on a noisy machine): the whole run, the same run with
# the running mean, the part of the whole run spent in the field scanner (the
# records read without a kept shape: scan_record with the file reads it
# makes; a record of a kept shape is read within the record loop), of that
# the DOS file reads, the part spent in reading simple records
# (read_within_64 and read_running_on, the two ways read_simple_record
# reads one, the few calls from one to the other counted twice: most
# records of varied and of the Python logs, on a machine with AVX2 and
# BMI2), and the screenshot (the PNG written at the end).
# Beside them, from the benchmark build's log_reader_bench, the reader alone
# converting only the fields of kind 1 (2 and 7), and the plain formatted
# read of all ten fields (fscanf_reader), whole.
#   bench/flareplot_run.sh [BUILD_DIR [FORM...]]   default: build, every form
# Targets: at most 8 million instructions for the whole run, 9 million with
# the mean, and 4 MB peak memory, on every form: the forms above one are
# named at the end, and the script then exits with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
bin=$build/bin
forms=("$@")
if [ ${#forms[@]} -eq 0 ]; then
  forms=(plain decimals percent exponents signs tabs awk-g awk-tabs-e awk-padded awk-9f awk-e awk-17g
         varied py-repr py-round)
fi
instruction_target=8000000
mean_instruction_target=9000000
memory_target_kb=4096

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
answers=$'07/15/89\n06:00:00\n23:59:59\n1000\n1nnn'
mean_answers=$'07/15/89\n06:00:00\n23:59:59\n1000\n1ynn'

run() {
  PC98_CONSOLE=sjis PC98_DRIVE_A="$work" PC98_SCREEN=none \
  PC98_SCREENSHOT="$work/graph-%d.png" PC98_PRINTER="file:$work/printer.prn" \
    "$@" <<<"$answers" >/dev/null 2>>"$work/notes"
}

# The same run with the running mean.
run_mean() {
  PC98_CONSOLE=sjis PC98_DRIVE_A="$work" PC98_SCREEN=none \
  PC98_SCREENSHOT="$work/graph-%d.png" PC98_PRINTER="file:$work/printer.prn" \
    "$@" <<<"$mean_answers" >/dev/null 2>>"$work/notes"
}

# A log of 30000 records in form $1, written to $2.
write_log() {
  local format
  case $1 in
    varied)
      awk 'BEGIN {
        srand(11)
        for (i = 0; i < 30000; i++) {
          t = 21600 + 2 * i
          printf "%d %02d:%02d:%02d %d %d %d %d %d %.*f %.*f %.*f\r\n", int(rand() * 100000),
            int(t / 3600), int(t % 3600 / 60), t % 60, int(rand() * 1000), int(rand() * 1000),
            int(rand() * 1000), int(rand() * 1000), int(rand() * 10000), int(rand() * 3),
            rand() * 100, int(rand() * 3), rand() * 100, int(1 + rand() * 6), rand() * 10
        }
      }' >"$2"
      return ;;
    py-repr | py-round)
      python3 - "$1" "$2" <<'EOF'
import random
import sys

form, name = sys.argv[1], sys.argv[2]
random.seed(13)
with open(name, "w", newline="") as log:
    for i in range(30000):
        t = 21600 + 2 * i
        last = random.random() * 10
        last = repr(last) if form == "py-repr" else str(round(last * 10, 6))
        log.write(f"{random.randrange(100000)} {t // 3600:02d}:{t % 3600 // 60:02d}:{t % 60:02d} "
                  f"{random.randrange(1000)} {random.randrange(1000)} {random.randrange(1000)} "
                  f"{round(random.uniform(0, 99), 1)} {random.randrange(10000)} "
                  f"{round(random.uniform(0, 99), 2)} {round(random.uniform(0, 99), 2)} "
                  f"{last}\r\n")
EOF
      return ;;
    awk-g) format='%d %s %d %d %d %d %d %.2f %.2f %g' ;;
    awk-tabs-e) format='%d\t%s\t%d\t%d\t%d\t%d\t%d\t%.2f\t%.2f\t%.6e' ;;
    awk-padded) format='%5d %s %5d %5d %5d %4d %5d %6.1f %6.1f %10.4f' ;;
    awk-9f) format='%d %s %d %d %d %d %d %.2f %.2f %.9f' ;;
    awk-e) format='%d %s %d %d %d %d %d %.2f %.2f %e' ;;
    awk-17g) format='%d %s %d %d %d %d %d %.2f %.2f %.17g' ;;
    *) "$bin/make_monitor_log" --records 30000 --form "$1" "$2"; return ;;
  esac
  awk -v format="$format\r\n" 'BEGIN {
    srand(7)
    for (i = 0; i < 30000; i++) {
      t = 21600 + 2 * i
      time = sprintf("%02d:%02d:%02d", int(t / 3600), int(t % 3600 / 60), t % 60)
      printf format, 248, time, 321, 199, 221, 266, int(rand() * 3), 98.31 + rand() * 2 - 1,
        75.43 + rand(), 1 + rand() * 0.05
    }
  }' >"$2"
}

# The inclusive count of the first function matching $2 in callgrind's file $1
# ("inlined" when no function of that name is left in the program).
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
    awk -v f="$2" '
      /Auto-annotated source/ { listed = 1 }
      !listed && !found && index($0, f) { gsub(",", "", $1); print $1; found = 1 }
      END { if (!found) print "inlined" }'
}

status=0
above=()
echo "flareplot, 30000 records, one graph with its screenshot:"
printf '  %-11s %9s %7s %12s %12s %12s %12s %12s %12s %9s %12s %12s\n' form bytes seconds \
  instructions "with mean" scanner "(dos_read)" simple screenshot "peak kB" "reader(2,7)" fscanf
for form in "${forms[@]}"; do
  write_log "$form" "$work/MF890715.LST"
  bytes=$(stat -c %s "$work/MF890715.LST")
  run /usr/bin/time -f '%e %M' -o "$work/time" "$bin/flareplot"
  read -r seconds peak_kb <"$work/time"
  total=n/a mean=n/a scanner=n/a reads=n/a simple=n/a screenshot=n/a masked=n/a fscanf=n/a
  if command -v valgrind >/dev/null; then
    run valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$bin/flareplot"
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out")
    scanner=$(inclusive "$work/callgrind.out" "scan_record(")
    reads=$(inclusive "$work/callgrind.out" "dos_read(")
    within=$(inclusive "$work/callgrind.out" "read_within_64(")
    running_on=$(inclusive "$work/callgrind.out" "read_running_on(")
    simple=$(( ${within/inlined/0} + ${running_on/inlined/0} ))
    screenshot=$(inclusive "$work/callgrind.out" "save_screenshot(")
    run_mean valgrind --tool=callgrind --callgrind-out-file="$work/mean.out" "$bin/flareplot"
    mean=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/mean.out")
    if [ -x "$bin/log_reader_bench" ]; then
      valgrind --tool=callgrind --callgrind-out-file="$work/masked.out" \
        "$bin/log_reader_bench" "$work/MF890715.LST" 2,7 >/dev/null 2>>"$work/notes"
      masked=$(inclusive "$work/masked.out" "read_monitor_record(")
    fi
    if [ -x "$bin/fscanf_reader" ]; then
      valgrind --tool=callgrind --callgrind-out-file="$work/fscanf.out" \
        "$bin/fscanf_reader" "$work/MF890715.LST" >/dev/null 2>>"$work/notes"
      fscanf=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/fscanf.out")
    fi
  fi
  printf '  %-11s %9s %7s %12s %12s %12s %12s %12s %12s %9s %12s %12s\n' "$form" "$bytes" \
    "$seconds" "$total" "$mean" "$scanner" "$reads" "$simple" "$screenshot" "$peak_kb" "$masked" \
    "$fscanf"
  if [ "$peak_kb" -gt "$memory_target_kb" ] ||
    { [ "$total" != n/a ] && [ "$total" -gt "$instruction_target" ]; } ||
    { [ "$mean" != n/a ] && [ "$mean" -gt "$mean_instruction_target" ]; }; then
    above+=("$form")
    status=1
  fi
done
echo "  targets: ${instruction_target} instructions, ${mean_instruction_target} with the mean," \
  "${memory_target_kb} kB"
if [ ${#above[@]} -gt 0 ]; then echo "  above a target: ${above[*]}"; fi
exit $status
