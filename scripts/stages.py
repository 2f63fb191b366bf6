#!/usr/bin/env python3
"""Runs the stages of the test command and says how each ended.

    stages.py [--log-dir DIR] --table STAGES_TSV [NAME...]
    stages.py [--log-dir DIR] [--only NAME...] [--always NAME...]
              --stage NAME COMMAND [TEST_PRESET] [--stage ...]...

--table reads the stages from the table of the test command's stages
(scripts/stages.tsv, whose top comment says its columns): NAME... are
stages or groups of it to run, beside those it runs always; without NAME
every stage it runs by default. {purposes} in a command is the purposes of
the stages that run (where only those run always are named, of every stage
run by default).

Each COMMAND (split as a shell would split it, without a shell) runs in
turn, with no standard input; its output is shown as it comes and kept in
DIR/NAME.log (default build/stages). Its exit status is its outcome, by the
convention of cmake/exit_statuses.env: passed, failed, skipped or broken;
for every outcome but passed, the last line the stage printed is its reason.
A failed stage does not stop the ones after it. --only runs the stages
named there (and those given with --always), in their order, and no others.

A stage names the ctest run whose tests it reports: a COMMAND that is
`cmake --workflow --preset WORKFLOW` runs the test preset of that workflow
preset's test step (if it has one); any other COMMAND runs ctest through
TEST_PRESET where one is given (a script that runs `ctest --preset
TEST_PRESET`), and no ctest otherwise. The JUnit file that test preset has
ctest write (output.outputJUnitFile, CMakePresets.json) is removed before
the stage starts and read after it ends: every test that ctest records
there as skipped, with its reason, or disabled, is listed in the summary.
A skipped test is not a skipped stage, unless it readies what the stage's
other tests need (a ctest fixture's setup, such as the emulator of a cross
build, as ctest lists it): then the stage did not prove its build, and a
stage that exited 0 ends as skipped, with that test's reason.

The run fails when a stage failed or broke. A skipped stage fails it too
when CI is "true" (in any case), unless the stage is named in
KESTRELMOOR3_SKIPPABLE_STAGES (names separated by blanks or commas), which
whoever runs it sets; outside CI a skip is reported and accepted. The last
line counts the stages: "stages: N passed, N failed, N skipped" (broken
ones count as failed).
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
from contextlib import contextmanager
from dataclasses import dataclass, field
from pathlib import Path

import architectures
import exit_statuses
import presets

PRESETS = Path(__file__).resolve().parent.parent / "CMakePresets.json"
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
    # What the summary must say of how the skipped tests were found.
    notes: list = field(default_factory=list)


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


def skip_reason(output):
    """Why a test skipped itself, from its output as ctest recorded it: the
    message of GTEST_SKIP (the first line after "FILE:LINE: Skipped"), else
    the last line it printed."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            following = [text.strip() for text in lines[index + 1:]]
            message = next((text for text in following if text), "")
            if message and not message.startswith("[  SKIPPED ]"):
                return message
            return "(GTEST_SKIP gave no reason)"
    return last_line(lines) or "(the test printed no reason)"


# How ctest's JUnit file marks a test that skipped itself (SKIP_RETURN_CODE,
# or SKIP_REGULAR_EXPRESSION, which GoogleTest's discovered tests set); every
# other test it did not run (a fixture's setup failed, no executable) is a
# failure of the run.
SKIP_MESSAGES = re.compile(r"^(SKIP_RETURN_CODE=\d+|SKIP_REGULAR_EXPRESSION_MATCHED)$")


def junit_skipped_tests(path):
    """[(test, reason, ran)] of the tests that ctest's JUnit file `path`
    records as skipped (they ran) or disabled (they did not), in its order."""
    found = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name, status = case.get("name"), case.get("status")
        skipped = case.find("skipped")
        if status == "disabled":
            found.append((name, "disabled", False))
        elif status == "notrun" and skipped is not None and SKIP_MESSAGES.match(skipped.get("message", "")):
            found.append((name, skip_reason(case.findtext("system-out") or ""), True))
    return found


@contextmanager
def kept(path):
    """Puts back the file at `path` as it was (or absent) when the block ends."""
    try:
        before = path.read_bytes()
    except FileNotFoundError:
        before = None
    try:
        yield
    finally:
        if before is None:
            path.unlink(missing_ok=True)
        else:
            path.write_bytes(before)


def ctest_fixture_setups(build_folder):
    """The tests of the ctest build folder that set up a fixture
    (FIXTURES_SETUP), as ctest itself lists them. Listing rewrites ctest's
    Testing/Temporary/LastTest.log; the run's log is put back."""
    try:
        with kept(Path(build_folder) / "Testing" / "Temporary" / "LastTest.log"):
            listing = subprocess.run(["ctest", "--test-dir", str(build_folder), "--show-only=json-v1"],
                                     capture_output=True, text=True, timeout=300, check=True)
        tests = json.loads(listing.stdout).get("tests", [])
    except (OSError, subprocess.SubprocessError, ValueError):
        return None
    return {test["name"] for test in tests
            if any(prop.get("name") == "FIXTURES_SETUP" for prop in test.get("properties", []))}


@dataclass
class Stage:
    name: str
    command: list
    # The test preset of the ctest run the stage makes, or None.
    test_preset: str = None


def workflow_of(command):
    """The workflow preset that `cmake --workflow --preset NAME` (or
    --preset=NAME) runs, or None for any other command."""
    if len(command) < 3 or Path(command[0]).name != "cmake" or "--workflow" not in command:
        return None
    for index, word in enumerate(command):
        if word == "--preset" and index + 1 < len(command):
            return command[index + 1]
        if word.startswith("--preset="):
            return word[len("--preset="):]
    return None


def stage_of(name, command, test_preset=None, presets_file=PRESETS):
    """The Stage that runs `command` (a string, split as a shell would),
    with the test preset it runs ctest through: that of its workflow
    preset's test step, else `test_preset`. ValueError where the two are
    both given or the workflow preset is not in presets_file."""
    words = shlex.split(command)
    workflow = workflow_of(words)
    if workflow is None:
        return Stage(name, words, test_preset)
    if test_preset is not None:
        raise ValueError(f"stage {name} runs workflow preset {workflow}, whose test step names its test preset")
    return Stage(name, words, presets.workflow_test_preset(read_presets(presets_file), workflow))


@dataclass
class TableStage:
    name: str
    purpose: str
    group: str
    runs: str  # always, default, on-request
    command: str
    test_preset: str = None


RUNS = ("always", "default", "on-request")
PLATFORMS = "PLATFORMS"


def parse_stage_table(text, platform_stages, path="the stage table"):
    """[TableStage] of the table's text, in order, with the PLATFORMS line
    standing for platform_stages, [(stage, purpose)], each run as its
    workflow preset. ValueError on a line it cannot read."""
    table = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [field for field in line.split("\t") if field != ""]
        if len(fields) not in (5, 6):
            raise ValueError(f"{path}:{number}: not STAGE, PURPOSE, GROUP, RUNS, COMMAND [TEST_PRESET] "
                             f"separated by tabs: {line}")
        name, purpose, group, runs, command, *test_preset = fields
        if runs not in RUNS:
            raise ValueError(f"{path}:{number}: runs is one of {', '.join(RUNS)}, not {runs!r}")
        if name == PLATFORMS:
            table += [TableStage(stage, stage_purpose, group, runs, f"cmake --workflow --preset {stage}")
                      for stage, stage_purpose in platform_stages]
        else:
            table.append(TableStage(name, purpose, group, runs, command, *test_preset))
    return table


def chosen_stages(table, named):
    """The (name, command, test_preset) of the stages of the table that run
    when `named` (stages or groups) are asked for, in the table's order,
    with {purposes} filled in. ValueError for a name that is neither."""
    known = {stage.name for stage in table} | {stage.group for stage in table if stage.group != "-"}
    unknown = sorted(set(named) - known)
    if unknown:
        raise ValueError(f"no such stage or group: {' '.join(unknown)} "
                         f"(the stages: {' '.join(stage.name for stage in table)})")
    if named:
        running = [stage for stage in table
                   if stage.runs == "always" or stage.name in named or stage.group in named]
    else:
        running = [stage for stage in table if stage.runs != "on-request"]
    needing = [stage for stage in running if stage.runs != "always"]
    if not needing:
        needing = [stage for stage in table if stage.runs == "default"]
    purposes = list(dict.fromkeys(stage.purpose for stage in needing if stage.purpose != "-"))
    return [(stage.name, stage.command.replace("{purposes}", " ".join(purposes)), stage.test_preset)
            for stage in running]


def platform_stages():
    """[(stage, purpose)] that the platform tables give, as the scripts'
    reader of them lists them."""
    return architectures.stages(architectures.read_table(), architectures.read_table(architectures.WINDOWS_TABLE),
                                architectures.running_identity())


def read_presets(presets_file):
    return json.loads(Path(presets_file).read_text(encoding="utf-8"))


def junit_file(test_preset, presets_file):
    """The JUnitOutput (absolute paths) of that test preset; ValueError where
    it has ctest write none."""
    source_folder = Path(presets_file).resolve().parent
    output = presets.junit_output(read_presets(presets_file), test_preset)
    if output is None:
        raise ValueError(f"test preset {test_preset} has ctest write no JUnit file (output.outputJUnitFile)")
    return presets.JUnitOutput(str(source_folder / output.file), str(source_folder / output.build_folder))


def ctest_skipped_tests(output, fixture_setups=ctest_fixture_setups):
    """(tests, notes): the tests skipped in the ctest run that wrote the
    JUnitOutput `output`, each with its reason and whether it sets up a
    fixture."""
    skipped = junit_skipped_tests(output.file)
    notes = []
    setups = set()
    if any(ran for _, _, ran in skipped):
        setups = fixture_setups(output.build_folder)
        if setups is None:
            setups = set()
            notes.append(f"ctest could not list the fixtures of {output.build_folder}: "
                         "a skipped fixture setup is not told apart")
    return [SkippedTest(name, reason, name in setups) for name, reason, _ in skipped], notes


def run_stage(stage, log_dir, out=sys.stdout, presets_file=PRESETS):
    name, command = stage.name, stage.command
    log_path = Path(log_dir) / f"{name}.log"
    log_path.parent.mkdir(parents=True, exist_ok=True)
    print(f"==== stage {name}: {shlex.join(command)}", file=out, flush=True)
    lines = []
    notes = []
    junit = None
    if stage.test_preset is not None:
        # What an earlier run left there is not this stage's.
        try:
            junit = junit_file(stage.test_preset, presets_file)
            Path(junit.file).unlink(missing_ok=True)
        except (OSError, ValueError, KeyError) as error:
            notes.append(f"cannot tell where test preset {stage.test_preset} writes its JUnit file: {error}")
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
    result = Result(name, command, outcome, status, seconds, log=str(log_path), notes=notes)
    if outcome != "passed":
        result.reason = last_line(lines) or f"(exit status {status}, and no output)"
    if junit is not None:
        try:
            result.skipped_tests, more = ctest_skipped_tests(junit)
            result.notes += more
        except FileNotFoundError:
            # A stage that stopped before its tests ran (a build error, a
            # script's skip) has its reason already.
            if outcome == "passed":
                result.notes.append(f"test preset {stage.test_preset} left no JUnit file {junit.file}: "
                                    "its skipped tests are not known")
        except (OSError, ElementTree.ParseError) as error:
            result.notes.append(f"cannot read ctest's JUnit file {junit.file}: {error}")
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


def section(title, rows):
    """A titled block of the summary, or nothing where it has no rows."""
    return ["", title, *rows] if rows else []


def summary(results, environment):
    """The closing report, and whether the run passes."""
    passed, reasons = verdict(results, environment)
    width = max([len(result.name) for result in results] + [5])
    out = ["", "==== summary", f"{'stage':<{width}}  {'outcome':<7}  {'time':>6}  reason"]
    for result in results:
        out.append(f"{result.name:<{width}}  {result.outcome:<7}  {duration(result.seconds):>6}  {result.reason}".rstrip())
    out += section("tests skipped inside the stages:",
                   [f"  {result.name}: {test.name}: {test.reason}"
                    for result in results for test in result.skipped_tests])
    out += section("what the summary could not read:",
                   [f"  {result.name}: {note}" for result in results for note in result.notes])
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
    parser.add_argument("--stage", nargs="+", action="append", default=[],
                        metavar="NAME COMMAND [TEST_PRESET]",
                        help="a stage; TEST_PRESET: the test preset a script runs ctest through")
    parser.add_argument("--table", help="the table of the stages (scripts/stages.tsv)")
    arguments, named = parser.parse_known_args(argv)
    if arguments.table is not None:
        if arguments.stage or arguments.only or arguments.always:
            print("stages.py: --table takes the names of stages or groups, not --stage, --only or --always",
                  file=sys.stderr)
            return exit_statuses.BROKEN
        try:
            table = parse_stage_table(Path(arguments.table).read_text(encoding="utf-8"), platform_stages(),
                                      arguments.table)
            arguments.stage = [[name, command] + ([preset] if preset else [])
                               for name, command, preset in chosen_stages(table, named)]
        except (OSError, ValueError, KeyError) as error:
            print(f"stages.py: {error}", file=sys.stderr)
            return exit_statuses.BROKEN
    elif named or not arguments.stage:
        parser.print_usage(sys.stderr)
        return exit_statuses.BROKEN
    bad = [given for given in arguments.stage if len(given) not in (2, 3)]
    if bad:
        print(f"stages.py: --stage takes NAME COMMAND [TEST_PRESET], not: {' '.join(bad[0])}", file=sys.stderr)
        return exit_statuses.BROKEN
    names = [given[0] for given in arguments.stage]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        print(f"stages.py: stage names appear twice: {' '.join(duplicates)}", file=sys.stderr)
        return exit_statuses.BROKEN
    try:
        stages = [stage_of(*given) for given in arguments.stage]
    except (OSError, ValueError, KeyError) as error:
        print(f"stages.py: {error}", file=sys.stderr)
        return exit_statuses.BROKEN
    chosen = stages
    if arguments.only:
        unknown = sorted(set(arguments.only) - set(names))
        if unknown:
            print(f"stages.py: no such stage: {' '.join(unknown)} (the stages: {' '.join(names)})", file=sys.stderr)
            return exit_statuses.BROKEN
        wanted = set(arguments.only) | set(arguments.always)
        chosen = [stage for stage in stages if stage.name in wanted]
    results = []
    interrupted = False
    for stage in chosen:
        try:
            results.append(run_stage(stage, arguments.log_dir, out))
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
