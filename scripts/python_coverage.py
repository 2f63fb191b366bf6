#!/usr/bin/env python3
"""The branch coverage of the test machinery's own Python, and its stale
pragmas.

    python_coverage.py measure [--build DIR] [--output DIR]
    python_coverage.py stale [--source DIR] REPORT

`measure` (the machinery-coverage stage) runs, under coverage.py as
.coveragerc configures it, the scripts stage's tests and the build checks,
the divide check's tests and the package checks of the test stage's build
folder (ctest -R, CTEST_TESTS). Every Python process they start is counted
too: the runs have PATH led by a folder whose python3 is Debian's
interpreter (INTERPRETER, which has Debian's python3-coverage; the pyenv
python3 first on PATH cannot import it), and PYTHONPATH led by a folder
whose sitecustomize.py starts coverage in each process that finds
COVERAGE_PROCESS_START set. A program that clears its children's
environment, or starts an interpreter without coverage by its path, is
not counted. It
combines the data, writes OUTPUT/coverage.json and the HTML report
(OUTPUT/html/), and ends

- failed when `coverage report` fails (.coveragerc's fail_under: a line or
  branch that no test runs and no pragma excuses, or a measured file that
  no run imports), when a pragma is stale (below), or when a test of a
  measured run fails (its coverage is not the whole of it);
- skipped when the test stage's build folder holds no tests;
- broken when a measured run cannot start or coverage cannot report;
- passed otherwise.

`stale REPORT` (run by INTERPRETER: it reads the files as coverage's
parser does) names, from coverage's JSON report, each pragma that no
longer excuses anything, and fails if there is one: a no-cover pragma every
line of which ran (the lines it excludes are coverage's own reading: a
`def` or `if` line with the pragma runs, but what it excuses is its body),
or a no-branch pragma whose line took every way it has, or has no second
way.
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import exit_statuses

ROOT = Path(__file__).resolve().parent.parent
CONFIGURATION = ROOT / ".coveragerc"
# Debian's interpreter, which Debian's python3-coverage serves.
INTERPRETER = "/usr/bin/python3"
# The scripts stage's command, and the ctest tests of the test stage's build
# folder that run the measured files: the build checks, the divide check's
# own tests, and the package checks of the .deb.
SCRIPTS_STAGE_COMMAND = ["python3", "-B", "-m", "unittest", "discover", "--start-directory", "scripts/tests",
                         "--top-level-directory", "scripts"]
CTEST_TESTS = r"^(build|divide_check|package)\."


def patterns():
    """(no-cover, no-branch): coverage's regular expressions of its pragmas,
    as .coveragerc sets them, each list joined as coverage joins it. (Read
    without a Coverage object: making one in a measured process stops that
    process's measurement.)"""
    from coverage.config import read_coverage_config  # Debian's, which INTERPRETER has
    config = read_coverage_config(config_file=str(CONFIGURATION), warn=print)
    return tuple("|".join(f"(?:{regex})" for regex in regexes) for regexes in (config.exclude_list, config.partial_list))


def parsed(text, exclude):
    from coverage.parser import PythonParser
    parser = PythonParser(text=text, exclude=exclude)
    parser.parse_source()
    return parser


def stale_pragmas(report, source_folder, exclude, partial):
    """["FILE:LINE: why"] of each pragma of the files of coverage's JSON
    `report` that excuses nothing: `exclude` and `partial` are coverage's
    regular expressions of the no-cover and no-branch pragmas."""
    found = []
    for path, entry in sorted(report["files"].items()):
        text = (Path(source_folder) / path).read_text(encoding="utf-8")
        lines = text.splitlines()
        executed = set(entry["executed_lines"])
        parser = parsed(text, exclude)
        excluded = parser.first_lines(parser.excluded)
        for number, line in enumerate(lines, 1):
            if not re.search(exclude, line):
                continue
            # What this pragma alone excludes: the others made plain comments.
            alone = "\n".join(line if other == number else re.sub(exclude, "#", line)
                              for other, line in enumerate(lines, 1))
            by_it = parsed(alone, exclude)
            if by_it.first_lines(by_it.excluded) <= executed:
                found.append(f"{path}:{number}: no-cover pragma, and every line it excludes ran")
        # The ways each line can go, as coverage's parser reads them (a way into an
        # excluded line is excused by that line's pragma); the report also lists ways
        # that the parser does not predict, such as a generator's loop on its own line.
        ways = collections.defaultdict(set)
        for start, end in parser.arcs():
            if start > 0 and end not in excluded:
                ways[start].add((start, end))
        taken = {tuple(arc) for arc in entry["executed_branches"]}
        for number, line in enumerate(lines, 1):
            start = parser.first_line(number)
            if not re.search(partial, line) or start in excluded:
                continue
            if len(ways[start]) < 2:
                found.append(f"{path}:{number}: no-branch pragma on a line that has no second way "
                             "(ways into excluded lines aside)")
            elif ways[start] <= taken:
                found.append(f"{path}:{number}: no-branch pragma, and its line took every way it has")
    return found


def command_stale(report_path, source_folder):
    try:
        report = json.loads(Path(report_path).read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"machinery coverage: BROKEN: cannot read {report_path}: {error}")
        return exit_statuses.BROKEN
    found = stale_pragmas(report, source_folder, *patterns())
    for line in found:
        print(f"stale pragma {line}: remove it")
    return exit_statuses.FAILED if found else exit_statuses.PASSED


SITECUSTOMIZE = """\
# Starts coverage in every Python process that finds COVERAGE_PROCESS_START
# set (scripts/python_coverage.py measure).
import coverage
coverage.process_startup()
"""


def measuring_environment(folder, environment, configuration=CONFIGURATION):
    """The environment of a measured run, with its python3, sitecustomize
    and data file made in `folder`, and coverage configured by
    `configuration`."""
    folder = Path(folder).resolve()
    (folder / "bin").mkdir(parents=True)
    (folder / "bin" / "python3").symlink_to(INTERPRETER)
    (folder / "site").mkdir()
    (folder / "site" / "sitecustomize.py").write_text(SITECUSTOMIZE, encoding="utf-8")
    (folder / "data").mkdir()
    python_path = [str(folder / "site")] + ([environment["PYTHONPATH"]] if environment.get("PYTHONPATH") else [])
    return {**environment, "PATH": f"{folder / 'bin'}{os.pathsep}{environment.get('PATH', '')}",
            "PYTHONPATH": os.pathsep.join(python_path), "COVERAGE_PROCESS_START": str(configuration),
            "COVERAGE_RCFILE": str(configuration), "COVERAGE_FILE": str(folder / "data" / "coverage"),
            # .coveragerc's measured folders, for the runs that start elsewhere (ctest's, in the build folder).
            "KESTRELMOOR3_SOURCE": str(ROOT)}


def command_measure(arguments):  # pragma: no cover - the stage's own process, which starts the measured runs
    build = (ROOT / arguments.build).resolve()
    output = (ROOT / arguments.output).resolve()
    if not (build / "CTestTestfile.cmake").is_file():
        print(f"machinery coverage: SKIPPED: {build} holds no tests: the test stage builds it")
        return exit_statuses.SKIPPED
    shutil.rmtree(output, ignore_errors=True)
    environment = measuring_environment(output, os.environ)
    failed = []
    for what, command in [("the scripts stage", SCRIPTS_STAGE_COMMAND),
                          ("the build checks", ["ctest", "--test-dir", str(build), "-R", CTEST_TESTS,
                                                "--output-on-failure"])]:
        print(f"machinery coverage: measuring {what}: {' '.join(command)}", flush=True)
        try:
            if subprocess.run(command, cwd=ROOT, env=environment, stdin=subprocess.DEVNULL).returncode != 0:
                failed.append(what)
        except OSError as error:
            print(f"machinery coverage: BROKEN: cannot start {command[0]}: {error.strerror}")
            return exit_statuses.BROKEN
    report = output / "coverage.json"
    # `report` ends with 2 below fail_under, its table naming each line and branch.
    for step in (["combine", "-q"], ["json", "-q", "--fail-under=0", "-o", str(report)],
                 ["html", "-q", "--fail-under=0", "-d", str(output / "html")],
                 ["report"]):
        reported = subprocess.run([INTERPRETER, "-m", "coverage", *step], cwd=ROOT, env=environment).returncode
        if reported not in (0, 2):
            print(f"machinery coverage: BROKEN: coverage {step[0]} failed (status {reported})")
            return exit_statuses.BROKEN
    print(f"HTML report: {output / 'html' / 'index.html'}")
    stale = subprocess.run([INTERPRETER, "-B", str(ROOT / "scripts" / "python_coverage.py"), "stale", str(report)],
                           cwd=ROOT).returncode
    if stale not in (exit_statuses.PASSED, exit_statuses.FAILED):
        return exit_statuses.BROKEN
    problems = ([f"tests failed in {' and '.join(failed)}"] if failed else []) + \
        (["a line or branch that no test runs has no pragma (the table above)"] if reported else []) + \
        (["a pragma excuses nothing"] if stale else [])
    if problems:
        print(f"machinery coverage: FAILED: {'; '.join(problems)} (docs/maintainers.md, \"The machinery's coverage\")")
        return exit_statuses.FAILED
    print("machinery coverage: passed: every line and branch runs or has a pragma that excuses it")
    return exit_statuses.PASSED


def main(argv):
    parser = argparse.ArgumentParser(description="The branch coverage of the machinery's Python.")
    commands = parser.add_subparsers(dest="command", required=True)
    measure = commands.add_parser("measure", help="run the tests under coverage and judge the report")
    measure.add_argument("--build", default="build/test", help="the test stage's build folder")
    measure.add_argument("--output", default="build/machinery-coverage", help="the folder for the data and reports")
    stale = commands.add_parser("stale", help="name the pragmas of coverage's JSON report that excuse nothing")
    stale.add_argument("--source", default=str(ROOT), help="the folder the report's paths start from")
    stale.add_argument("report", help="the report of `coverage json`")
    arguments = parser.parse_args(argv)
    if arguments.command == "stale":
        return command_stale(arguments.report, arguments.source)
    return command_measure(arguments)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
