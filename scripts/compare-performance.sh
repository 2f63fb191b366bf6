#!/usr/bin/env bash
# Measures the release executable against a minimal reference program of the same
# trial divisions (bench/reference_primes.cpp, built with the same compiler,
# flags and link options but without the program's hardening), after checking
# that both write the same bytes: times whole runs (hyperfine), counts the
# result file's write calls (strace), reads the peak resident memory
# (/usr/bin/time -v) and the start-up cost, runs the Google Benchmark
# programs in bench/, and writes a Markdown report and a plot into a results
# folder.
#
# usage: scripts/compare-performance.sh [RESULTS_DIR]
#   RESULTS_DIR  default results/ in the performance preset's build folder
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
#
# This script runs the programs and keeps what each run measured in
# measurements/ of the performance preset's build folder (hyperfine's JSON
# exports and counts.txt);
# scripts/performance_report.py computes the medians and ratios and writes
# the report, and gnuplot the plot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/lib.sh
# Python finds the builds' folders (builds.py) and writes the report.
ensure_packages python3
# The builds' folders, as the presets name them.
release_build=$root/$(python3 scripts/builds.py folder release)
performance_build=$root/$(python3 scripts/builds.py folder performance)
results=$(realpath -m -- "${1:-$performance_build/results}")

rounds=${ROUNDS:-15}
read -r -a limits <<<"${LIMITS:-20000 50000 100000 200000}"
run_benchmarks=${BENCHMARKS:-1}
# The limit at which the whole run must stay within 2% of the reference.
target_limit=100000
# Start-up is timed in more, shorter rounds: a round takes well under a second.
startup_rounds=${STARTUP_ROUNDS:-$((rounds * 3))}
startup_runs=50

ensure_needs performance

cmake --workflow --preset release
cmake --preset performance
cmake --build --preset performance --parallel 2 --target reference_primes kestrelmoor3_benchmarks

program="$release_build/Kestrelmoor3"
reference="$performance_build/bench/reference_primes"
benchmarks="$performance_build/bench/kestrelmoor3_benchmarks"

mkdir -p "$results"
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
measurements=$performance_build/measurements
rm -rf "$measurements"
mkdir -p "$measurements/whole" "$measurements/startup"
# One line per run of what hyperfine does not time (see performance_report.py).
counts=$measurements/counts.txt
: >"$counts"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# command_line WORD...: the words quoted for hyperfine's own splitting.
command_line() { printf '%q ' "$@"; }

# time_pair NAME_A COMMAND_A NAME_B COMMAND_B RUNS WARMUP EXPORT: one
# hyperfine call that runs A, then B, and leaves its JSON export in EXPORT.
# Standard output goes to a pipe, as when a user redirects it.
time_pair() {
  # Its warnings about outliers are expected on a busy machine; the rounds
  # and the pairing are there for that. Real errors are shown.
  if ! hyperfine -N --style none --output=pipe --runs "$5" --warmup "$6" \
    --export-json "$7" -n "$1" "$2" -n "$3" "$4" >/dev/null 2>"$work/hyperfine.txt"; then
    cat "$work/hyperfine.txt" >&2
    return 1
  fi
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
    failed "the two programs write different result files for $limit"
  fi
done

echo "== Whole runs: $rounds rounds over ${limits[*]}"
for ((round = 1; round <= rounds; round++)); do
  for limit in "${limits[@]}"; do
    a=(program "$(command_line "$program" "$work/program.txt" "$limit")")
    b=(reference "$(command_line "$reference" "$work/reference.txt" "$limit")")
    swap_if_even "$round"
    time_pair "${a[@]}" "${b[@]}" 1 0 "$measurements/whole/$limit-$round.json"
  done
  echo "round $round of $rounds done"
done

echo "== Start-up: the usage line against /bin/true, $startup_rounds rounds"
# "program" runs in the locale the environment names, "program_c" with
# LC_ALL=C, where the program has no locale files to load ("true_c" is its
# partner).
for ((round = 1; round <= startup_rounds; round++)); do
  a=(program "$(command_line "$program")")
  b=(true /bin/true)
  swap_if_even "$round"
  time_pair "${a[@]}" "${b[@]}" "$startup_runs" 5 "$measurements/startup/$round-locale.json"
  a=(program_c "$(command_line "$program")")
  b=(true_c /bin/true)
  swap_if_even "$round"
  LC_ALL=C time_pair "${a[@]}" "${b[@]}" "$startup_runs" 5 "$measurements/startup/$round-c.json"
done

echo "== Write calls (strace) and peak resident memory (/usr/bin/time -v)"
# peak_kib COMMAND...: the peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}
for limit in "${limits[@]}"; do
  # Standard output goes to a regular file here, as when a user redirects it.
  strace -y -e trace=write -o "$work/strace.txt" \
    "$program" "$work/program.txt" "$limit" >"$work/stdout.txt"
  bytes=$(stat -c %s "$work/program.txt")
  file_calls=$(grep -cF "<$work/program.txt>" "$work/strace.txt" || true)
  stdout_calls=$(grep -c '^write(1<' "$work/strace.txt" || true)
  strace -y -e trace=write -o "$work/strace.txt" "$reference" "$work/reference.txt" "$limit"
  reference_calls=$(grep -cF "<$work/reference.txt>" "$work/strace.txt" || true)
  echo "output $limit $bytes $file_calls $stdout_calls $reference_calls" >>"$counts"
  for ((run = 1; run <= 9; run++)); do
    echo "rss $limit program $(peak_kib "$program" "$work/program.txt" "$limit")"
    echo "rss $limit reference $(peak_kib "$reference" "$work/reference.txt" "$limit")"
  done >>"$counts"
done
# start_counts NAME COMMAND...: "start NAME system_calls minor_page_faults
# peak_kib" of 5 runs.
start_counts() {
  local name=$1 run
  shift
  for ((run = 1; run <= 5; run++)); do
    strace -f -c -o "$work/calls.txt" "$@" >/dev/null
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    echo "start $name $(awk '$NF == "total" { print $4 }' "$work/calls.txt")" \
      "$(awk -F': ' '/Minor .*page faults/ { print $2 }' "$work/time.txt")" \
      "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")"
  done >>"$counts"
}
start_counts program "$program"
LC_ALL=C start_counts program_c "$program"
start_counts true /bin/true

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
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
python3 scripts/performance_report.py "$measurements" "$results" \
  --target-limit "$target_limit" --startup-runs "$startup_runs" \
  --header "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu_model), $(uname -sr)," \
  --header "$(g++ --version | head -n 1); load average $load_before before, $load_after after." \
  --locale "LC_ALL=${LC_ALL:-} LC_CTYPE=${LC_CTYPE:-} LC_TIME=${LC_TIME:-} LANG=${LANG:-}"

# The divisions grow about as N^2 / ln N (the sum of the primes up to N); the
# power a * N^b fitted to the medians shows the exponent. It needs two limits.
fit_line="" fit_plot=""
if ((${#limits[@]} >= 2)); then
  fit_line="fit f(x) \"$results/timings.dat\" using 1:2 via a, b"
  fit_plot=", f(x) with lines lw 1 lc rgb \"gray\" title sprintf(\"fit a·N^{%.2f}\", b)"
fi
gnuplot <<EOF
set terminal pngcairo enhanced size 900,560 font "sans,11"
set output "$results/performance.png"
set title "Kestrelmoor3 against the reference program: median wall-clock time of $rounds rounds\nbars from the fastest to the slowest run"
set xlabel "LimitCount"
set ylabel "seconds per run"
set key top left
set grid
set fit quiet
set fit logfile "/dev/null"
f(x) = a * x**b
a = 1e-10
b = 2
$fit_line
set xrange [0:*]
set offsets 0, graph 0.04, 0, 0
set yrange [0:*]
set samples 200
plot "$results/timings.dat" using 1:2:3:4 with yerrorlines lw 2 pt 7 title "Kestrelmoor3", \
     "$results/timings.dat" using 1:5:6:7 with yerrorlines lw 2 pt 6 dt 2 title "reference program" $fit_plot
EOF

cat "$results/performance.md"
echo
echo "Written: $results/performance.md, $results/performance.png, $results/timings.dat"
