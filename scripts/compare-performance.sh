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
#   ROUNDS=10                       alternating rounds per measurement
#   LIMITS="20000 50000 100000 200000"
#   BENCHMARKS=1                    0 skips the Google Benchmark run
#
# Every round runs the two programs back to back, in the opposite order from
# the round before, so that a disturbance from other work on the machine hits
# both of them alike; ratios are taken pair by pair and their median reported.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=$(realpath -m -- "${1:-$root/build/performance/results}")
cd "$root"
. scripts/lib.sh

rounds=${ROUNDS:-10}
read -r -a limits <<<"${LIMITS:-20000 50000 100000 200000}"
run_benchmarks=${BENCHMARKS:-1}
# The limit at which the whole run must stay within 2% of the reference.
target_limit=100000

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

# command_line WORD...: the words quoted for hyperfine's own splitting.
command_line() { printf '%q ' "$@"; }

# time_pair NAME_A COMMAND_A NAME_B COMMAND_B RUNS WARMUP: one hyperfine call
# that runs A, then B; prints "NAME median_seconds" for each. Standard output
# goes to a pipe, as when a user redirects it.
time_pair() {
  # Its warnings about outliers are expected on a busy machine; the rounds
  # and the pairing are there for that. Real errors are shown.
  if ! hyperfine -N --style none --output=pipe --runs "$5" --warmup "$6" \
    --export-csv "$work/pair.csv" -n "$1" "$2" -n "$3" "$4" >/dev/null 2>"$work/hyperfine.txt"; then
    cat "$work/hyperfine.txt" >&2
    return 1
  fi
  awk -F, 'NR > 1 { print $1, $4 }' "$work/pair.csv"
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
: >"$work/times.txt"
for ((round = 1; round <= rounds; round++)); do
  for limit in "${limits[@]}"; do
    a=(program "$(command_line "$program" "$work/program.txt" "$limit")")
    b=(reference "$(command_line "$reference" "$work/reference.txt" "$limit")")
    if ((round % 2 == 0)); then
      c=("${a[@]}")
      a=("${b[@]}")
      b=("${c[@]}")
    fi
    time_pair "${a[@]}" "${b[@]}" 1 0 | sed "s/^/$limit $round /" >>"$work/times.txt"
  done
  echo "round $round of $rounds done"
done

echo "== Start-up: the usage line against /bin/true"
: >"$work/startup.txt"
for ((round = 1; round <= rounds; round++)); do
  a=(program "$(command_line "$program")")
  b=(true /bin/true)
  if ((round % 2 == 0)); then
    c=("${a[@]}")
    a=("${b[@]}")
    b=("${c[@]}")
  fi
  time_pair "${a[@]}" "${b[@]}" 200 10 | sed "s/^/$round /" >>"$work/startup.txt"
done

echo "== Write calls (strace) and peak resident memory (/usr/bin/time -v)"
# peak_kib COMMAND...: the peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}
: >"$work/output.txt"
for limit in "${limits[@]}"; do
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
usage_kib=$(for ((run = 1; run <= 5; run++)); do peak_kib "$program"; done | median)
true_kib=$(for ((run = 1; run <= 5; run++)); do peak_kib /bin/true; done | median)

if [ "$run_benchmarks" != 0 ]; then
  echo "== Google Benchmark"
  "$benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/benchmarks.json" --benchmark_out_format=json |
    tee "$results/benchmarks.txt"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== Report"
# Per limit: medians, extremes and the pair-by-pair ratio program / reference.
: >"$results/timings.dat"
{
  echo "| LimitCount | Kestrelmoor3 median (s) | reference median (s) | ratio, median of pairs | ratio range | Kestrelmoor3 range (s) | reference range (s) |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  for limit in "${limits[@]}"; do
    awk -v l="$limit" '$1 == l && $3 == "program" { print $4 }' "$work/times.txt" >"$work/p.txt"
    awk -v l="$limit" '$1 == l && $3 == "reference" { print $4 }' "$work/times.txt" >"$work/r.txt"
    awk -v l="$limit" '$1 == l { t[$2 " " $3] = $4; r[$2] = 1 }
      END { for (k in r) print t[k " program"] / t[k " reference"] }' "$work/times.txt" \
      >"$work/ratio.txt"
    pm=$(median <"$work/p.txt") rm=$(median <"$work/r.txt") ratio=$(median <"$work/ratio.txt")
    read -r plo phi < <(extremes <"$work/p.txt")
    read -r rlo rhi < <(extremes <"$work/r.txt")
    read -r qlo qhi < <(extremes <"$work/ratio.txt")
    echo "$limit $pm $rm $plo $phi $rlo $rhi" >>"$results/timings.dat"
    if [ "$limit" = "$target_limit" ]; then target_ratio=$ratio; fi
    awk -v l="$limit" -v pm="$pm" -v rm="$rm" -v q="$ratio" -v qlo="$qlo" -v qhi="$qhi" \
      -v plo="$plo" -v phi="$phi" -v rlo="$rlo" -v rhi="$rhi" 'BEGIN {
      printf "| %d | %.4f | %.4f | %.4f | %.4f – %.4f | %.4f – %.4f | %.4f – %.4f |\n",
        l, pm, rm, q, qlo, qhi, plo, phi, rlo, rhi }'
  done
} >"$work/timing-table.md"

{
  echo "| LimitCount | result bytes | result-file write calls | ceil(bytes / 128) | standard-output write calls | reference's write calls | peak RSS Kestrelmoor3 (KiB) | peak RSS reference (KiB) | difference (KiB) |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  while read -r limit bytes file_calls stdout_calls reference_calls program_kib reference_kib; do
    echo "| $limit | $bytes | $file_calls | $(((bytes + 127) / 128)) | $stdout_calls | $reference_calls | $program_kib | $reference_kib | $((program_kib - reference_kib)) |"
  done <"$work/output.txt"
} >"$work/output-table.md"

awk '$2 == "program" { print $3 }' "$work/startup.txt" >"$work/p.txt"
awk '$2 == "true" { print $3 }' "$work/startup.txt" >"$work/t.txt"
awk '{ t[$1 " " $2] = $3; r[$1] = 1 }
  END { for (k in r) print t[k " program"] - t[k " true"] }' "$work/startup.txt" >"$work/d.txt"
startup_program=$(median <"$work/p.txt") startup_true=$(median <"$work/t.txt")
startup_difference=$(median <"$work/d.txt")
read -r dlo dhi < <(extremes <"$work/d.txt")

# verdict CONDITION: "met" or "missed" for an awk condition.
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"missed\" }"; }
file_calls_ok=$(awk '{ if ($3 != int(($2 + 127) / 128) || $4 != 1) bad = 1 } END { print bad ? "missed" : "met" }' "$work/output.txt")
rss_ok=$(awk '{ if ($6 - $7 > 512) bad = 1 } END { print bad ? "missed" : "met" }' "$work/output.txt")

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) CPUs ($cpu), $(uname -sr),"
  echo "$(g++ --version | head -n 1); load average $load_before before, $load_after after."
  echo "$rounds alternating rounds; each round runs both programs once per limit."
  echo
  echo "### Whole runs"
  echo
  cat "$work/timing-table.md"
  echo
  echo "### Output and memory"
  echo
  cat "$work/output-table.md"
  echo
  echo "### Start-up"
  echo
  echo "| run | median (ms) |"
  echo "|---|---:|"
  awk -v p="$startup_program" -v t="$startup_true" -v d="$startup_difference" \
    -v dlo="$dlo" -v dhi="$dhi" 'BEGIN {
    printf "| Kestrelmoor3 without arguments (usage line) | %.3f |\n", p * 1000
    printf "| /bin/true | %.3f |\n", t * 1000
    printf "| difference, median of rounds (range) | %.3f (%.3f – %.3f) |\n", d * 1000, dlo * 1000, dhi * 1000 }'
  echo
  echo "Peak RSS without arguments: Kestrelmoor3 $usage_kib KiB, /bin/true $true_kib KiB."
  echo
  echo "### Targets"
  echo
  echo "| target | result |"
  echo "|---|---|"
  if [ -n "${target_ratio:-}" ]; then
    echo "| whole run at $target_limit within 2% of the reference (median ratio $target_ratio) | $(verdict "$target_ratio <= 1.02") |"
  fi
  echo "| result-file write calls = ceil(bytes / 128), one standard-output write | $file_calls_ok |"
  echo "| peak RSS within 512 KiB of the reference | $rss_ok |"
  echo "| usage-only run within 1 ms of /bin/true | $(verdict "$startup_difference <= 0.001") |"
} >"$results/performance.md"

gnuplot <<EOF
set terminal pngcairo size 900,560 font "sans,11"
set output "$results/performance.png"
set title "Kestrelmoor3 against the reference loop: median of $rounds rounds, bars from fastest to slowest"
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
set yrange [0:*]
set samples 200
plot "$results/timings.dat" using 1:2:4:5 with yerrorlines lw 2 pt 7 title "Kestrelmoor3", \
     "$results/timings.dat" using 1:3:6:7 with yerrorlines lw 2 pt 6 dt 2 title "reference program", \
     f(x) with lines lw 1 lc rgb "gray" title "fit c·N²/ln N"
EOF

cat "$results/performance.md"
echo
echo "Written: $results/performance.md, $results/performance.png, $results/timings.dat"
