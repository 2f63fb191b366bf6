#!/usr/bin/env python3
"""The arithmetic and the Markdown report of scripts/compare-performance.sh.

    performance_report.py MEASUREMENTS RESULTS --target-limit N --startup-runs N
                          [--header LINE]... [--locale TEXT]

MEASUREMENTS is the folder the script measured into:
  whole/LIMIT-ROUND.json   hyperfine's --export-json of one round of whole
                           runs at LIMIT: the commands "program" and
                           "reference", one run each
  startup/ROUND-KIND.json  one round of start-up runs: "program" and "true"
                           (the environment's locale), or "program_c" and
                           "true_c" (LC_ALL=C)
  counts.txt               one line per run of the other measurements:
                             output LIMIT BYTES FILE_WRITES STDOUT_WRITES REFERENCE_WRITES
                             rss LIMIT NAME KIB          (NAME program or reference)
                             start NAME CALLS FAULTS KIB (NAME program, program_c or true)
Writes RESULTS/performance.md and RESULTS/timings.dat (for the plot: per
limit, the program's and then the reference's median, fastest and slowest
wall-clock time of its rounds).

A run's wall-clock time is hyperfine's median of its runs; its CPU time the
mean user plus system time. A round pairs the two commands run back to back;
a ratio or difference is taken within each pair, and the median of the pairs
reported, which a disturbance that hits both alike leaves out.
"""

import argparse
import json
import math
import re
import statistics
import sys
from dataclasses import dataclass, field
from pathlib import Path

from exit_statuses import BROKEN, PASSED

# The targets.
WHOLE_RUN_RATIO = 1.02  # at the target limit, against the reference
RSS_MARGIN_KIB = 512  # peak resident set beyond the reference's
STARTUP_MARGIN_SECONDS = 0.001  # usage-only run beyond /bin/true
WRITE_BLOCK = 128  # the result file is written in blocks of this many bytes

# The start-up pairs: each program run's partner.
STARTUP_PARTNERS = {"program": "true", "program_c": "true_c"}


class MeasurementError(Exception):
    pass


@dataclass(frozen=True)
class Timing:
    wall: float  # seconds, the median of the runs
    cpu: float  # seconds, user + system, the mean of the runs


def read_export(path):
    """{command name: Timing} of one hyperfine --export-json file."""
    try:
        results = json.loads(Path(path).read_text(encoding="utf-8"))["results"]
        return {result["command"]: Timing(float(result["median"]), float(result["user"]) + float(result["system"]))
                for result in results}
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise MeasurementError(f"{path}: not a hyperfine export: {error}") from error


def pair(timings, first, second, path):
    if set(timings) != {first, second}:
        raise MeasurementError(f"{path}: expected the commands {first} and {second}, found {', '.join(sorted(timings))}")
    return timings[first], timings[second]


@dataclass
class Measurements:
    whole: dict = field(default_factory=dict)  # limit: [(program, reference)] per round
    startup: dict = field(default_factory=dict)  # program name: [(program, partner)] per round
    outputs: dict = field(default_factory=dict)  # limit: (bytes, file writes, stdout writes, reference writes)
    rss: dict = field(default_factory=dict)  # (limit, name): [KiB per run]
    start: dict = field(default_factory=dict)  # name: [(calls, faults, KiB) per run]


def read_measurements(folder):
    folder = Path(folder)
    found = Measurements()
    for path in sorted((folder / "whole").glob("*.json")):
        match = re.fullmatch(r"(\d+)-(\d+)\.json", path.name)
        if not match:
            raise MeasurementError(f"{path}: not named LIMIT-ROUND.json")
        found.whole.setdefault(int(match.group(1)), []).append(
            pair(read_export(path), "program", "reference", path))
    for path in sorted((folder / "startup").glob("*.json")):
        timings = read_export(path)
        program = next((name for name in STARTUP_PARTNERS if name in timings), None)
        if program is None:
            raise MeasurementError(f"{path}: none of {', '.join(STARTUP_PARTNERS)}")
        found.startup.setdefault(program, []).append(pair(timings, program, STARTUP_PARTNERS[program], path))
    counts = folder / "counts.txt"
    for number, line in enumerate(counts.read_text(encoding="utf-8").splitlines(), 1):
        fields = line.split()
        try:
            if fields[0] == "output" and len(fields) == 6:
                found.outputs[int(fields[1])] = tuple(int(value) for value in fields[2:])
            elif fields[0] == "rss" and len(fields) == 4:
                found.rss.setdefault((int(fields[1]), fields[2]), []).append(int(fields[3]))
            elif fields[0] == "start" and len(fields) == 5:
                found.start.setdefault(fields[1], []).append(tuple(int(value) for value in fields[2:]))
            else:
                raise ValueError("unknown line")
        except (ValueError, IndexError) as error:
            raise MeasurementError(f"{counts}:{number}: {error}: {line}") from error
    if not found.whole:
        raise MeasurementError(f"{folder / 'whole'}: no rounds of whole runs")
    return found


def median(values, what):
    if not values:
        raise MeasurementError(f"no measurement of {what}")
    return statistics.median(values)


def spread(values):
    return f"{min(values):.4f} – {max(values):.4f}"


def count(value):
    """A count, or the median of counts: whole unless two middle ones differ."""
    return f"{value:.0f}" if float(value).is_integer() else f"{value:.1f}"


def verdict(holds):
    return "met" if holds else "missed"


# A target is judged on the figure as the report shows it, so that a ratio
# shown as 1.0200 or a difference shown as +1.000 ms is within its target
# whatever the last bits of the arithmetic.
RATIO_DIGITS = 4
MILLISECOND_DIGITS = 3


@dataclass
class Report:
    markdown: str
    timings: str  # timings.dat


def report(measured, target_limit, startup_runs, header=(), locale=""):
    """The report of these measurements: the tables, and a met or missed
    line for each target."""
    lines = list(header)
    rounds = min(len(pairs) for pairs in measured.whole.values())
    lines += [f"{rounds} alternating rounds of whole runs; each round runs both programs once per limit.", "",
              "### Whole runs: medians", "",
              "Times in seconds; ratios are Kestrelmoor3 / reference, the median of the per-round pairs.", "",
              "| LimitCount | Kestrelmoor3 wall | reference wall | wall ratio | Kestrelmoor3 CPU | reference CPU | CPU ratio |",
              "|---:|---:|---:|---:|---:|---:|---:|"]
    spread_lines = []
    timings = []
    target = None
    for limit, pairs in sorted(measured.whole.items()):
        program_wall = [program.wall for program, _ in pairs]
        reference_wall = [reference.wall for _, reference in pairs]
        wall_ratios = [program.wall / reference.wall for program, reference in pairs]
        cpu_ratios = [program.cpu / reference.cpu for program, reference in pairs]
        wall_ratio, cpu_ratio = statistics.median(wall_ratios), statistics.median(cpu_ratios)
        lines.append(f"| {limit} | {statistics.median(program_wall):.4f} | {statistics.median(reference_wall):.4f} "
                     f"| {wall_ratio:.4f} | {statistics.median(program.cpu for program, _ in pairs):.4f} "
                     f"| {statistics.median(reference.cpu for _, reference in pairs):.4f} | {cpu_ratio:.4f} |")
        spread_lines.append(f"| {limit} | {spread(program_wall)} | {spread(reference_wall)} | {spread(wall_ratios)} "
                            f"| {spread(cpu_ratios)} | {min(program_wall) / min(reference_wall):.4f} |")
        timings.append(" ".join(f"{value:.9g}" for value in (
            limit, statistics.median(program_wall), min(program_wall), max(program_wall),
            statistics.median(reference_wall), min(reference_wall), max(reference_wall))))
        if limit == target_limit:
            target = (wall_ratio, cpu_ratio)
    lines += ["", "### Whole runs: spread", "",
              "| LimitCount | Kestrelmoor3 wall, fastest – slowest | reference wall, fastest – slowest "
              "| wall ratio range | CPU ratio range | ratio of the fastest runs |",
              "|---:|---:|---:|---:|---:|---:|", *spread_lines]

    lines += ["", "### Output and memory", "",
              "Result-file and standard-output write calls of Kestrelmoor3 with standard output redirected to a "
              "file; peak resident set (median of 9 runs).", "",
              "| LimitCount | result bytes | result-file writes | ceil(bytes / 128) | standard-output writes "
              "| reference's writes | peak RSS Kestrelmoor3 (KiB) | peak RSS reference (KiB) | difference (KiB) |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    writes_hold = rss_holds = bool(measured.outputs)
    for limit, (size, file_writes, stdout_writes, reference_writes) in sorted(measured.outputs.items()):
        blocks = math.ceil(size / WRITE_BLOCK)
        program_kib = median(measured.rss.get((limit, "program"), []), f"the program's memory at {limit}")
        reference_kib = median(measured.rss.get((limit, "reference"), []), f"the reference's memory at {limit}")
        writes_hold = writes_hold and file_writes == blocks and stdout_writes == 1
        rss_holds = rss_holds and program_kib - reference_kib <= RSS_MARGIN_KIB
        lines.append(f"| {limit} | {size} | {file_writes} | {blocks} | {stdout_writes} | {reference_writes} "
                     f"| {count(program_kib)} | {count(reference_kib)} | {count(program_kib - reference_kib)} |")

    startup_rounds = len(measured.startup.get("program", []))
    lines += ["", "### Start-up", "",
              f"{startup_rounds} alternating rounds of {startup_runs} runs each; medians of the rounds in",
              "milliseconds. System calls, minor page faults and peak RSS: medians of 5 runs.",
              f"The environment's locale: {locale}.", "",
              "| run | wall (ms) | CPU (ms) | system calls | minor page faults | peak RSS (KiB) |",
              "|---|---:|---:|---:|---:|---:|"]

    def start_counts(name):
        runs = measured.start.get(name, [])
        return " | ".join(count(median([run[index] for run in runs], f"the start of {name}")) for index in range(3))

    differences = {}
    for name, label in (("program", "Kestrelmoor3 without arguments, the environment's locale"),
                        ("program_c", "Kestrelmoor3 without arguments, LC_ALL=C")):
        pairs = measured.startup.get(name, [])
        wall = [(program.wall - partner.wall) * 1000 for program, partner in pairs]
        cpu = [(program.cpu - partner.cpu) * 1000 for program, partner in pairs]
        differences[name] = median(wall, f"the start-up of {name}")
        lines.append(f"| {label} | {statistics.median(p.wall for p, _ in pairs) * 1000:.3f} "
                     f"| {statistics.median(p.cpu for p, _ in pairs) * 1000:.3f} | {start_counts(name)} |")
        lines.append(f"| difference from /bin/true, median of the pairs (range) "
                     f"| {differences[name]:+.3f} ({min(wall):+.3f} – {max(wall):+.3f}) "
                     f"| {statistics.median(cpu):+.3f} ({min(cpu):+.3f} – {max(cpu):+.3f}) | | | |")
    true_runs = [partner for _, partner in measured.startup["program"]]
    lines.append(f"| /bin/true | {statistics.median(t.wall for t in true_runs) * 1000:.3f} "
                 f"| {statistics.median(t.cpu for t in true_runs) * 1000:.3f} | {start_counts('true')} |")

    lines += ["", "### Targets", "", "| target | measured | result |", "|---|---|---|"]
    if target is not None:
        wall, cpu = (round(ratio, RATIO_DIGITS) for ratio in target)
        lines.append(f"| whole run at {target_limit} within 2% of the reference, wall clock | ratio {wall:.4f} "
                     f"| {verdict(wall <= WHOLE_RUN_RATIO)} |")
        lines.append(f"| the same in CPU time | ratio {cpu:.4f} | {verdict(cpu <= WHOLE_RUN_RATIO)} |")
    lines.append(f"| result-file writes = ceil(bytes / 128), one standard-output write | see above "
                 f"| {verdict(writes_hold)} |")
    lines.append(f"| peak RSS within 512 KiB of the reference | see above | {verdict(rss_holds)} |")
    margin = STARTUP_MARGIN_SECONDS * 1000
    for name, label in (("program", "usage-only run within 1 ms of /bin/true, wall clock"),
                        ("program_c", "the same with LC_ALL=C")):
        difference = round(differences[name], MILLISECOND_DIGITS)
        lines.append(f"| {label} | {difference:+.3f} ms | {verdict(difference <= margin)} |")
    return Report("\n".join(lines) + "\n", "\n".join(timings) + "\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("measurements")
    parser.add_argument("results")
    parser.add_argument("--target-limit", type=int, required=True)
    parser.add_argument("--startup-runs", type=int, required=True)
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--locale", default="")
    arguments = parser.parse_args(argv)
    try:
        made = report(read_measurements(arguments.measurements), arguments.target_limit,
                      arguments.startup_runs, arguments.header, arguments.locale)
    except (MeasurementError, OSError) as error:
        print(f"performance_report.py: {error}", file=sys.stderr)
        return BROKEN
    results = Path(arguments.results)
    (results / "performance.md").write_text(made.markdown, encoding="utf-8")
    (results / "timings.dat").write_text(made.timings, encoding="utf-8")
    return PASSED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
