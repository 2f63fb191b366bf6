#!/usr/bin/env bash
# Times the release executable against a minimal reference program of the same
# trial divisions (bench/reference_primes.cpp, built with the same compiler,
# flags and link options), counts the result file's write calls, reads the
# peak resident memory and the start-up cost, runs the Google Benchmark
# programs, and writes a Markdown report and a plot into a results folder.
#
# usage: scripts/compare-performance.sh [RESULTS_DIR]
#   RESULTS_DIR  default build/performance/results
# Environment (all optional):
#   ROUNDS=15                       alternating rounds of whole runs
#   STARTUP_ROUNDS=3*ROUNDS         alternating rounds of 50 usage-only runs
#   LIMITS="20000 50000 100000 200000"
#   BENCHMARKS=1                    0 skips the Google Benchmark run
#
# Every round runs the two programs back to back, in the opposite order from
# the round before, so that a disturbance from other work on the machine hits
# both of them alike; ratios are taken pair by pair and their median reported.
# Besides the wall-clock time, the CPU time (user + system) is reported: it
# does not count the time a run waits while other processes have the CPU, so
# it is the steadier figure on a busy machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=$(realpath -m -- "${1:-$root/build/performance/results}")
cd "$root"
. scripts/lib.sh

rounds=${ROUNDS:-15}
read -r -a limits <<<"${LIMITS:-20000 50000 100000 200000}"
run_benchmarks=${BENCHMARKS:-1}
# The limit at which the whole run must stay within 2% of the reference.
target_limit=100000
# Start-up is timed in more, shorter rounds: a round takes well under a second.
startup_rounds=${STARTUP_ROUNDS:-$((rounds * 3))}
startup_runs=50

ensure_packages cmake g++ make libbenchmark-dev hyperfine gnuplot-nox strace time

cmake --workflow --preset release
cmake --preset performance
cmake --build --preset performance --parallel 2 --target reference_primes kestrelmoor3_benchmarks

program="$root/build/release/Kestrelmoor3"
reference="$root/build/performance/bench/reference_primes"
benchmarks="$root/build/performance/bench/kestrelmoor3_benchmarks"

mkdir -p "$results"
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1;
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.9g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# extremes: "min max" of the numbers on standard input.
extremes() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo, hi }'; }

# values FILE NAME_FIELD NAME VALUE_FIELD [KEY_FIELD KEY]: field VALUE_FIELD
# of the rows of FILE whose field NAME_FIELD is NAME (and, if given, whose
# field KEY_FIELD is KEY).
values() {
  awk -v nf="$2" -v n="$3" -v vf="$4" -v kf="${5:-0}" -v k="${6:-}" \
    '$nf == n && (kf == 0 || $kf == k) { print $vf }' "$1"
}

# pair_values FILE ROUND_FIELD NAME_FIELD VALUE_FIELD A B OP [KEY_FIELD KEY]:
# for every round, A's value OP B's value ("/" or "-").
pair_values() {
  awk -v rf="$2" -v nf="$3" -v vf="$4" -v a="$5" -v b="$6" -v op="$7" \
    -v kf="${8:-0}" -v k="${9:-}" '
    kf == 0 || $kf == k { v[$rf " " $nf] = $vf; r[$rf] = 1 }
    END { for (i in r) print ((op == "/") ? v[i " " a] / v[i " " b] : v[i " " a] - v[i " " b]) }' "$1"
}

# command_line WORD...: the words quoted for hyperfine's own splitting.
command_line() { printf '%q ' "$@"; }

# time_pair NAME_A COMMAND_A NAME_B COMMAND_B RUNS WARMUP: one hyperfine call
# that runs A, then B; prints "NAME wall_seconds cpu_seconds" for each (the
# median wall-clock time and the mean user + system time of the runs).
# Standard output goes to a pipe, as when a user redirects it.
time_pair() {
  # Its warnings about outliers are expected on a busy machine; the rounds
  # and the pairing are there for that. Real errors are shown.
  if ! hyperfine -N --style none --output=pipe --runs "$5" --warmup "$6" \
    --export-csv "$work/pair.csv" -n "$1" "$2" -n "$3" "$4" >/dev/null 2>"$work/hyperfine.txt"; then
    cat "$work/hyperfine.txt" >&2
    return 1
  fi
  awk -F, 'NR > 1 { printf "%s %.9g %.9g\n", $1, $4, $5 + $6 }' "$work/pair.csv"
}

# swap_if_even ROUND: swaps the arrays a and b in even rounds.
swap_if_even() {
  if (($1 % 2 == 0)); then
    local -a c=("${a[@]}")
    a=("${b[@]}")
    b=("${c[@]}")
  fi
}

echo "== Same output and warm-up"
for limit in "${limits[@]}"; do
  "$program" "$work/program.txt" "$limit" >/dev/null
  "$reference" "$work/reference.txt" "$limit"
  if ! cmp -s "$work/program.txt" "$work/reference.txt"; then
    echo "The two programs write different result files for $limit." >&2
    exit 1
  fi
done

echo "== Whole runs: $rounds rounds over ${limits[*]}"
# One line per run: limit round name wall cpu
: >"$work/times.txt"
for ((round = 1; round <= rounds; round++)); do
  for limit in "${limits[@]}"; do
    a=(program "$(command_line "$program" "$work/program.txt" "$limit")")
    b=(reference "$(command_line "$reference" "$work/reference.txt" "$limit")")
    swap_if_even "$round"
    time_pair "${a[@]}" "${b[@]}" 1 0 | sed "s/^/$limit $round /" >>"$work/times.txt"
  done
  echo "round $round of $rounds done"
done

echo "== Start-up: the usage line against /bin/true, $startup_rounds rounds"
# One line per round and command: round name wall cpu. "program" runs in the
# locale the environment names, "program_c" with LC_ALL=C, where the program
# has no locale files to load ("true_c" is its partner).
: >"$work/startup.txt"
for ((round = 1; round <= startup_rounds; round++)); do
  a=(program "$(command_line "$program")")
  b=(true /bin/true)
  swap_if_even "$round"
  time_pair "${a[@]}" "${b[@]}" "$startup_runs" 5 | sed "s/^/$round /" >>"$work/startup.txt"
  a=(program_c "$(command_line "$program")")
  b=(true_c /bin/true)
  swap_if_even "$round"
  LC_ALL=C time_pair "${a[@]}" "${b[@]}" "$startup_runs" 5 | sed "s/^/$round /" \
    >>"$work/startup.txt"
done

echo "== Write calls (strace) and peak resident memory (/usr/bin/time -v)"
# peak_kib COMMAND...: the peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}
# One line per limit: limit bytes file_calls stdout_calls reference_calls
# program_kib reference_kib
: >"$work/output.txt"
for limit in "${limits[@]}"; do
  # Standard output goes to a regular file here, as when a user redirects it.
  strace -y -e trace=write -o "$work/strace.txt" \
    "$program" "$work/program.txt" "$limit" >"$work/stdout.txt"
  bytes=$(stat -c %s "$work/program.txt")
  file_calls=$(grep -cF "<$work/program.txt>" "$work/strace.txt" || true)
  stdout_calls=$(grep -c '^write(1<' "$work/strace.txt" || true)
  strace -y -e trace=write -o "$work/strace.txt" "$reference" "$work/reference.txt" "$limit"
  reference_calls=$(grep -cF "<$work/reference.txt>" "$work/strace.txt" || true)
  for ((run = 1; run <= 5; run++)); do
    echo "program $(peak_kib "$program" "$work/program.txt" "$limit")"
    echo "reference $(peak_kib "$reference" "$work/reference.txt" "$limit")"
  done >"$work/rss.txt"
  program_kib=$(awk '$1 == "program" { print $2 }' "$work/rss.txt" | median)
  reference_kib=$(awk '$1 == "reference" { print $2 }' "$work/rss.txt" | median)
  echo "$limit $bytes $file_calls $stdout_calls $reference_calls $program_kib $reference_kib" \
    >>"$work/output.txt"
done
# start_counts COMMAND...: "system_calls minor_page_faults peak_kib" of a run,
# each the median of 5.
start_counts() {
  local run
  for ((run = 1; run <= 5; run++)); do
    strace -f -c -o "$work/calls.txt" "$@" >/dev/null
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    echo "$(awk '$NF == "total" { print $4 }' "$work/calls.txt")" \
      "$(awk -F': ' '/Minor .*page faults/ { print $2 }' "$work/time.txt")" \
      "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")"
  done >"$work/counts.txt"
  echo "$(awk '{ print $1 }' "$work/counts.txt" | median)" \
    "$(awk '{ print $2 }' "$work/counts.txt" | median)" \
    "$(awk '{ print $3 }' "$work/counts.txt" | median)"
}
read -r usage_calls usage_faults usage_kib < <(start_counts "$program")
read -r usage_c_calls usage_c_faults usage_c_kib < <(LC_ALL=C start_counts "$program")
read -r true_calls true_faults true_kib < <(start_counts /bin/true)

if [ "$run_benchmarks" != 0 ]; then
  echo "== Google Benchmark"
  # Repetitions in random order, so that a busy spell does not fall on one
  # benchmark alone.
  "$benchmarks" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/benchmarks.json" --benchmark_out_format=json |
    tee "$results/benchmarks.txt"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== Report"
# timings.dat, one line per limit: limit, then for the program and the
# reference in turn the median, fastest and slowest wall-clock time.
: >"$results/timings.dat"
: >"$work/medians.md"
: >"$work/spread.md"
for limit in "${limits[@]}"; do
  t="$work/times.txt"
  pw=$(values "$t" 3 program 4 1 "$limit" | median)
  rw=$(values "$t" 3 reference 4 1 "$limit" | median)
  pc=$(values "$t" 3 program 5 1 "$limit" | median)
  rc=$(values "$t" 3 reference 5 1 "$limit" | median)
  wall_ratio=$(pair_values "$t" 2 3 4 program reference / 1 "$limit" | median)
  cpu_ratio=$(pair_values "$t" 2 3 5 program reference / 1 "$limit" | median)
  read -r pwlo pwhi < <(values "$t" 3 program 4 1 "$limit" | extremes)
  read -r rwlo rwhi < <(values "$t" 3 reference 4 1 "$limit" | extremes)
  read -r wqlo wqhi < <(pair_values "$t" 2 3 4 program reference / 1 "$limit" | extremes)
  read -r cqlo cqhi < <(pair_values "$t" 2 3 5 program reference / 1 "$limit" | extremes)
  echo "$limit $pw $pwlo $pwhi $rw $rwlo $rwhi" >>"$results/timings.dat"
  if [ "$limit" = "$target_limit" ]; then
    target_wall_ratio=$wall_ratio
    target_cpu_ratio=$cpu_ratio
  fi
  awk -v l="$limit" -v pw="$pw" -v rw="$rw" -v wq="$wall_ratio" -v pc="$pc" -v rc="$rc" \
    -v cq="$cpu_ratio" 'BEGIN {
    printf "| %d | %.4f | %.4f | %.4f | %.4f | %.4f | %.4f |\n", l, pw, rw, wq, pc, rc, cq }' \
    >>"$work/medians.md"
  awk -v l="$limit" -v a="$pwlo" -v b="$pwhi" -v c="$rwlo" -v d="$rwhi" -v e="$wqlo" \
    -v f="$wqhi" -v g="$cqlo" -v h="$cqhi" 'BEGIN {
    printf "| %d | %.4f – %.4f | %.4f – %.4f | %.4f – %.4f | %.4f – %.4f | %.4f |\n",
      l, a, b, c, d, e, f, g, h, a / c }' >>"$work/spread.md"
done

s="$work/startup.txt"
# startup_row LABEL NAME PARTNER CALLS FAULTS KIB: a row of the start-up table
# for NAME, and a row for its difference from PARTNER.
startup_row() {
  local wall cpu dw dc wlo whi clo chi
  wall=$(values "$s" 2 "$2" 3 | median)
  cpu=$(values "$s" 2 "$2" 4 | median)
  dw=$(pair_values "$s" 1 2 3 "$2" "$3" - | median)
  dc=$(pair_values "$s" 1 2 4 "$2" "$3" - | median)
  read -r wlo whi < <(pair_values "$s" 1 2 3 "$2" "$3" - | extremes)
  read -r clo chi < <(pair_values "$s" 1 2 4 "$2" "$3" - | extremes)
  awk -v label="$1" -v w="$wall" -v c="$cpu" -v dw="$dw" -v dc="$dc" -v wlo="$wlo" \
    -v whi="$whi" -v clo="$clo" -v chi="$chi" -v calls="$4" -v faults="$5" -v kib="$6" 'BEGIN {
    printf "| %s | %.3f | %.3f | %s | %s | %s |\n", label, w * 1000, c * 1000, calls, faults, kib
    printf "| difference from /bin/true, median of the pairs (range) | %+.3f (%+.3f – %+.3f) | %+.3f (%+.3f – %+.3f) | | | |\n",
      dw * 1000, wlo * 1000, whi * 1000, dc * 1000, clo * 1000, chi * 1000 }'
}
true_wall=$(values "$s" 2 true 3 | median)
true_cpu=$(values "$s" 2 true 4 | median)
startup_wall_difference=$(pair_values "$s" 1 2 3 program true - | median)
startup_c_wall_difference=$(pair_values "$s" 1 2 3 program_c true_c - | median)
environment_locale="LC_ALL=${LC_ALL:-} LC_CTYPE=${LC_CTYPE:-} LC_TIME=${LC_TIME:-} LANG=${LANG:-}"

# verdict CONDITION: "met" or "missed" for an awk condition.
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"missed\" }"; }
file_calls_ok=$(awk '{ if ($3 != int(($2 + 127) / 128) || $4 != 1) bad = 1 }
  END { print bad ? "missed" : "met" }' "$work/output.txt")
rss_ok=$(awk '{ if ($6 - $7 > 512) bad = 1 } END { print bad ? "missed" : "met" }' "$work/output.txt")

cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu_model), $(uname -sr),"
  echo "$(g++ --version | head -n 1); load average $load_before before, $load_after after."
  echo "$rounds alternating rounds of whole runs; each round runs both programs once per limit."
  echo
  echo "### Whole runs: medians"
  echo
  echo "Times in seconds; ratios are Kestrelmoor3 / reference, the median of the per-round pairs."
  echo
  echo "| LimitCount | Kestrelmoor3 wall | reference wall | wall ratio | Kestrelmoor3 CPU | reference CPU | CPU ratio |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  cat "$work/medians.md"
  echo
  echo "### Whole runs: spread"
  echo
  echo "| LimitCount | Kestrelmoor3 wall, fastest – slowest | reference wall, fastest – slowest | wall ratio range | CPU ratio range | ratio of the fastest runs |"
  echo "|---:|---:|---:|---:|---:|---:|"
  cat "$work/spread.md"
  echo
  echo "### Output and memory"
  echo
  echo "Result-file and standard-output write calls of Kestrelmoor3 with standard output redirected to a file; peak resident set (median of 5 runs)."
  echo
  echo "| LimitCount | result bytes | result-file writes | ceil(bytes / 128) | standard-output writes | reference's writes | peak RSS Kestrelmoor3 (KiB) | peak RSS reference (KiB) | difference (KiB) |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  while read -r limit bytes file_calls stdout_calls reference_calls program_kib reference_kib; do
    echo "| $limit | $bytes | $file_calls | $(((bytes + 127) / 128)) | $stdout_calls | $reference_calls | $program_kib | $reference_kib | $((program_kib - reference_kib)) |"
  done <"$work/output.txt"
  echo
  echo "### Start-up"
  echo
  echo "$startup_rounds alternating rounds of $startup_runs runs each; medians of the rounds in"
  echo "milliseconds. System calls, minor page faults and peak RSS: medians of 5 runs."
  echo "The environment's locale: $environment_locale."
  echo
  echo "| run | wall (ms) | CPU (ms) | system calls | minor page faults | peak RSS (KiB) |"
  echo "|---|---:|---:|---:|---:|---:|"
  startup_row "Kestrelmoor3 without arguments, the environment's locale" program true \
    "$usage_calls" "$usage_faults" "$usage_kib"
  startup_row "Kestrelmoor3 without arguments, LC_ALL=C" program_c true_c \
    "$usage_c_calls" "$usage_c_faults" "$usage_c_kib"
  awk -v w="$true_wall" -v c="$true_cpu" -v calls="$true_calls" -v faults="$true_faults" \
    -v kib="$true_kib" 'BEGIN {
    printf "| /bin/true | %.3f | %.3f | %s | %s | %s |\n", w * 1000, c * 1000, calls, faults, kib }'
  echo
  echo "### Targets"
  echo
  echo "| target | measured | result |"
  echo "|---|---|---|"
  if [ -n "${target_wall_ratio:-}" ]; then
    echo "| whole run at $target_limit within 2% of the reference, wall clock | ratio $target_wall_ratio | $(verdict "$target_wall_ratio <= 1.02") |"
    echo "| the same in CPU time | ratio $target_cpu_ratio | $(verdict "$target_cpu_ratio <= 1.02") |"
  fi
  echo "| result-file writes = ceil(bytes / 128), one standard-output write | see above | $file_calls_ok |"
  echo "| peak RSS within 512 KiB of the reference | see above | $rss_ok |"
  awk -v d="$startup_wall_difference" -v ok="$(verdict "$startup_wall_difference <= 0.001")" \
    'BEGIN { printf "| usage-only run within 1 ms of /bin/true, wall clock | %+.3f ms | %s |\n", d * 1000, ok }'
  awk -v d="$startup_c_wall_difference" -v ok="$(verdict "$startup_c_wall_difference <= 0.001")" \
    'BEGIN { printf "| the same with LC_ALL=C | %+.3f ms | %s |\n", d * 1000, ok }'
} >"$results/performance.md"

gnuplot <<EOF
set terminal pngcairo size 900,560 font "sans,11"
set output "$results/performance.png"
set title "Kestrelmoor3 against the reference program: median wall-clock time of $rounds rounds\nbars from the fastest to the slowest run"
set xlabel "LimitCount"
set ylabel "seconds per run"
set key top left
set grid
set fit quiet
set fit logfile "/dev/null"
# The divisions grow as N^2 / ln N (the sum of the primes up to N).
f(x) = c * x**2 / log(x)
c = 1e-9
fit f(x) "$results/timings.dat" using 1:2 via c
set xrange [0:*]
set offsets 0, graph 0.04, 0, 0
set yrange [0:*]
set samples 200
plot "$results/timings.dat" using 1:2:3:4 with yerrorlines lw 2 pt 7 title "Kestrelmoor3", \
     "$results/timings.dat" using 1:5:6:7 with yerrorlines lw 2 pt 6 dt 2 title "reference program", \
     f(x) with lines lw 1 lc rgb "gray" title "fit c·N²/ln N"
EOF

cat "$results/performance.md"
echo
echo "Written: $results/performance.md, $results/performance.png, $results/timings.dat"
