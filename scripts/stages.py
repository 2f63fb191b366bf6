#!/usr/bin/env python3
"""Runs the stages of the test command and says how each ended.

    stages.py [--log-dir DIR] [--only NAME...] --stage NAME COMMAND [--stage NAME COMMAND]...

Each COMMAND (split as a shell would split it, without a shell) runs in
turn, with no standard input; its output is shown as it comes and kept in
DIR/NAME.log (default build/stages). Its exit status is its outcome, by the
convention of cmake/exit_statuses.env: passed, failed, skipped or broken;
for every outcome but passed, the last line the stage printed is its reason.
A failed stage does not stop the ones after it. --only runs the stages
named there (and those given with --always), in their order, and no others.

The run ends with a summary: each stage's name, outcome, duration and
reason, and every test that was skipped inside a stage (from ctest's list of
tests that did not run, with the reason the test printed, and from
GoogleTest's own output). A skipped test is not a skipped stage, unless it
readies what the stage's other tests need (a ctest fixture's setup, such as
the emulator of a cross build): then the stage did not prove its build, and a
stage that exited 0 ends as skipped, with that test's reason.

The run fails when a stage failed or broke. A skipped stage fails it too
when CI is "true", unless the stage is named in KESTRELMOOR3_SKIPPABLE_STAGES
(names separated by blanks or commas), which whoever runs it sets; outside
CI a skip is reported and accepted. The last line counts the stages:
"stages: N passed, N failed, N skipped" (broken ones count as failed).
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

import exit_statuses

SKIPPABLE_VARIABLE = "KESTRELMOOR3_SKIPPABLE_STAGES"
REASON_WIDTH = 200


@dataclass
class SkippedTest:
    name: str
    reason: str
    sets_up_fixture: bool = False


@dataclass
class Result:
    name: str
    command: list
    outcome: str  # passed, failed, skipped, broken
    status: int
    seconds: float
    reason: str = ""
    skipped_tests: list = field(default_factory=list)
    log: str = ""


def outcome_of(status):
    if status == exit_statuses.PASSED:
        return "passed"
    if status == exit_statuses.SKIPPED:
        return "skipped"
    if status == exit_statuses.BROKEN:
        return "broken"
    return "failed"


def last_line(lines):
    for line in reversed(lines):
        if line.strip():
            text = line.strip()
            return text if len(text) <= REASON_WIDTH else text[: REASON_WIDTH - 3] + "..."
    return ""


def gtest_skip_reasons(lines):
    """GoogleTest's own report: {test: reason} for each test that skipped
    itself. The reason is the first line after "FILE:LINE: Skipped"."""
    reasons = {}
    current = None
    pending = False
    for line in lines:
        line = re.sub(r"^\d+: ", "", line)  # ctest -V prefixes each line with the test's number
        started = re.match(r"^\[ RUN      \] (\S+)", line)
        if started:
            current, pending = started.group(1), False
            continue
        if current and re.search(r": Skipped$", line):
            pending = True
            reasons.setdefault(current, "")
            continue
        if current and pending:
            if line.startswith("[  SKIPPED ]"):
                pending = False
            elif line.strip() and not reasons[current]:
                reasons[current] = line.strip()
    return reasons


def ctest_log_outputs(text):
    """{test: its output lines} from a ctest LastTest.log."""
    outputs = {}
    name = None
    inside = False
    lines = text.splitlines()
    for index, line in enumerate(lines):
        started = re.match(r"^\d+/\d+ Testing: (.+)$", line)
        if started:
            name, inside = started.group(1), False
            outputs[name] = []
        elif name is not None and line == "Output:" and index + 1 < len(lines) and lines[index + 1].startswith("---"):
            inside = None  # the rule line comes next
        elif inside is None:
            inside = True
        elif inside and line == "<end of output>":
            inside = False
        elif inside:
            outputs[name].append(line)
    return outputs


def reason_from_output(lines):
    reasons = gtest_skip_reasons(lines)
    for reason in reasons.values():
        if reason:
            return reason
    return last_line(lines) or "(the test printed no reason)"


def ctest_fixture_setups(project):
    """The names of the tests of the ctest build folder `project` that set up
    a fixture (FIXTURES_SETUP), as ctest itself lists them."""
    try:
        listing = subprocess.run(["ctest", "--test-dir", str(project), "--show-only=json-v1"],
                                 capture_output=True, text=True, timeout=120, check=True)
        tests = json.loads(listing.stdout).get("tests", [])
    except (OSError, subprocess.SubprocessError, ValueError):
        return set()
    return {test["name"] for test in tests
            if any(prop.get("name") == "FIXTURES_SETUP" for prop in test.get("properties", []))}


def skipped_tests(lines, fixture_setups=ctest_fixture_setups):
    """The tests skipped inside a stage, in the order met, each with its
    reason: ctest's "did not run" lists (the reason from the test's output in
    that build's Testing/Temporary/LastTest.log, or in the stage's own
    output), and, in a stage that ran no ctest, tests GoogleTest ran directly
    and reported skipped. (Under ctest the stage's output interleaves the
    tests that run at once, so only ctest's log ties a reason to its test.)"""
    ran_ctest = any(re.match(r"^Test project ", line) for line in lines)
    from_gtest = {} if ran_ctest else gtest_skip_reasons(lines)
    found = []
    seen = set()
    setups = {}
    project = None
    listing = False
    for line in lines:
        started = re.match(r"^Test project (.+?)\s*$", line)
        if started:
            project, listing = Path(started.group(1)), False
            continue
        if line.strip() == "The following tests did not run:":
            listing = True
            continue
        if listing:
            entry = re.match(r"^\s+\d+ - (.+) \((Skipped|Disabled)\)\s*$", line)
            if not entry:
                listing = False
                continue
            name, kind = entry.groups()
            # The same test may run in two builds of one stage.
            if (project, name) in seen:
                continue
            seen.update({(project, name), name})
            if kind == "Disabled":
                found.append(SkippedTest(name, "disabled"))
                continue
            if project not in setups:
                setups[project] = fixture_setups(project) if project is not None else set()
            reason = from_gtest.get(name)
            if not reason and project is not None:
                try:
                    log = (project / "Testing" / "Temporary" / "LastTest.log").read_text(errors="replace")
                    output = ctest_log_outputs(log).get(name)
                    if output is not None:
                        reason = reason_from_output(output)
                except OSError:
                    pass
            found.append(SkippedTest(name, reason or "(no reason found in the stage's output or ctest's log)",
                                     name in setups[project]))
    for name, reason in from_gtest.items():
        if name not in seen:
            seen.add(name)
            found.append(SkippedTest(name, reason or "(GoogleTest printed no reason)"))
    # A script's own note of a part it skipped: "SCRIPT: SKIPPED: reason",
    # or "SCRIPT: what ... SKIPPED: reason".
    for line in lines:
        note = re.match(r"^([\w.-]+): (.*\bSKIPPED: .+)$", line.strip())
        if note:
            text = note.group(2)
            found.append(SkippedTest(f"part of {note.group(1)}", text[len("SKIPPED: "):]
                                     if text.startswith("SKIPPED: ") else text))
    return found


def run_stage(name, command, log_dir, out=sys.stdout):
    log_path = Path(log_dir) / f"{name}.log"
    log_path.parent.mkdir(parents=True, exist_ok=True)
    print(f"==== stage {name}: {shlex.join(command)}", file=out, flush=True)
    lines = []
    started = time.monotonic()
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        try:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
        except OSError as error:
            message = f"{name}: cannot start {command[0]}: {error.strerror}"
            print(message, file=out, flush=True)
            log.write(message + "\n")
            lines.append(message)
            status = exit_statuses.BROKEN
        else:
            with process:
                try:
                    for raw in process.stdout:
                        text = raw.decode("utf-8", errors="replace")
                        out.write(text)
                        out.flush()
                        log.write(text)
                        lines.append(text.rstrip("\n"))
                    status = process.wait()
                except KeyboardInterrupt:
                    process.terminate()
                    process.wait()
                    raise
            if status < 0:
                lines.append(f"{name}: killed by signal {-status}")
    seconds = time.monotonic() - started
    outcome = outcome_of(status)
    result = Result(name, command, outcome, status, seconds, log=str(log_path))
    if outcome != "passed":
        result.reason = last_line(lines) or f"(exit status {status}, and no output)"
    # The line that gives a skipped stage's reason is not a skip inside it.
    result.skipped_tests = [test for test in skipped_tests(lines)
                            if outcome != "skipped" or not result.reason.endswith(test.reason)]
    result.outcome, result.reason = stage_outcome(result.outcome, result.reason, result.skipped_tests)
    outcome = result.outcome
    print(f"==== stage {name}: {outcome} in {duration(seconds)}"
          + (f" (status {status}): {result.reason}" if outcome != "passed" else ""), file=out, flush=True)
    return result


def stage_outcome(outcome, reason, tests_skipped):
    """A stage that passed only because what its tests need was skipped (a
    fixture's setup) did not prove anything: it ends as skipped."""
    if outcome == "passed":
        for test in tests_skipped:
            if test.sets_up_fixture:
                return "skipped", f"{test.name}, which the stage's tests need, skipped: {test.reason}"
    return outcome, reason


def duration(seconds):
    seconds = int(round(seconds))
    return f"{seconds // 60}:{seconds % 60:02d}"


def skippable_stages(environment):
    return set(re.split(r"[\s,]+", environment.get(SKIPPABLE_VARIABLE, "").strip())) - {""}


def verdict(results, environment):
    """(passed, lines): whether the run passes, and the lines that say why."""
    in_ci = environment.get("CI", "").lower() == "true"
    declared = skippable_stages(environment)
    names = {result.name for result in results}
    lines = []
    passed = True
    for result in results:
        if result.outcome in ("failed", "broken"):
            passed = False
            lines.append(f"run failed: stage {result.name} {result.outcome}")
        elif result.outcome == "skipped":
            if not in_ci:
                lines.append(f"stage {result.name} skipped: accepted outside CI")
            elif result.name in declared:
                lines.append(f"stage {result.name} skipped: accepted, declared in {SKIPPABLE_VARIABLE}")
            else:
                passed = False
                lines.append(f"run failed: stage {result.name} skipped under CI=true "
                             f"and not declared in {SKIPPABLE_VARIABLE}")
    for name in sorted(declared - names):
        lines.append(f"note: {SKIPPABLE_VARIABLE} names {name}, which is not a stage of this run")
    return passed, lines


def summary(results, environment):
    """The closing report, and whether the run passes."""
    passed, reasons = verdict(results, environment)
    width = max([len(result.name) for result in results] + [5])
    out = ["", "==== summary", f"{'stage':<{width}}  {'outcome':<7}  {'time':>6}  reason"]
    for result in results:
        out.append(f"{result.name:<{width}}  {result.outcome:<7}  {duration(result.seconds):>6}  {result.reason}".rstrip())
    skipped_inside = [(result, test) for result in results for test in result.skipped_tests]
    if skipped_inside:
        out.append("")
        out.append("tests skipped inside the stages:")
        for result, test in skipped_inside:
            out.append(f"  {result.name}: {test.name}: {test.reason}")
    out.append("")
    out.extend(reasons)
    if results:
        out.append(f"run {'passed' if passed else 'failed'}; each stage's log is in {Path(results[0].log).parent}/")
    counts = {outcome: sum(1 for result in results if result.outcome == outcome)
              for outcome in ("passed", "failed", "skipped", "broken")}
    out.append(f"stages: {counts['passed']} passed, {counts['failed'] + counts['broken']} failed, "
               f"{counts['skipped']} skipped")
    return passed, out


def main(argv, environment=os.environ, out=sys.stdout):
    parser = argparse.ArgumentParser(description="Runs the stages of the test command.")
    parser.add_argument("--log-dir", default="build/stages")
    parser.add_argument("--only", nargs="*", metavar="NAME", help="run only these stages")
    parser.add_argument("--always", nargs="*", default=[], metavar="NAME",
                        help="stages that --only does not leave out")
    parser.add_argument("--stage", nargs=2, action="append", metavar=("NAME", "COMMAND"), required=True)
    arguments = parser.parse_args(argv)
    names = [name for name, _ in arguments.stage]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        print(f"stages.py: stage names appear twice: {' '.join(duplicates)}", file=sys.stderr)
        return exit_statuses.BROKEN
    chosen = arguments.stage
    if arguments.only:
        unknown = sorted(set(arguments.only) - set(names))
        if unknown:
            print(f"stages.py: no such stage: {' '.join(unknown)} (the stages: {' '.join(names)})", file=sys.stderr)
            return exit_statuses.BROKEN
        wanted = set(arguments.only) | set(arguments.always)
        chosen = [(name, command) for name, command in arguments.stage if name in wanted]
    results = []
    interrupted = False
    for name, command in chosen:
        try:
            results.append(run_stage(name, shlex.split(command), arguments.log_dir, out))
        except KeyboardInterrupt:
            interrupted = True
            break
    passed, lines = summary(results, environment)
    if interrupted:
        lines.insert(-1, "run interrupted: the stages after the last one listed did not run")
        passed = False
    print("\n".join(lines), file=out, flush=True)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
