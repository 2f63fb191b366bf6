#!/usr/bin/env python3
"""The branch coverage of the test machinery's own Python, and its verdict.

    python_coverage.py measure [--source DIR] [--build DIR] [--output DIR] [--exclusions FILE]
    python_coverage.py judge --source DIR --report JSON --exclusions FILE

`measure` (the machinery-coverage stage) runs, under coverage.py with branch
coverage, the tests that run the measured files (MEASURED: scripts/*.py and
tests/build_checks.py): the scripts stage's command as tests/stages/CMakeLists.txt
gives it (SCRIPTS_STAGE_COMMAND), and the build checks, the divide check's tests and the package
checks of the test stage's build folder (ctest -R, CTEST_TESTS). Every
Python process they start is counted too: the runs have PATH led by a
folder whose python3 is Debian's interpreter (INTERPRETER, which has
Debian's python3-coverage; the pyenv python3 first on PATH cannot import
it), and PYTHONPATH led by a folder whose sitecustomize.py starts coverage
in each process that finds COVERAGE_PROCESS_START set. A program that clears its children's
environment, or starts another interpreter by its path, is not counted. It
combines the processes' data, writes `coverage json` of the measured files
to OUTPUT/coverage.json (and the HTML report to OUTPUT/html/), and judges it.

`judge` decides on such a report:

- failed when a line that no test runs, or a branch that no test takes, is
  not named in the exclusion list; when an entry of the list names nothing
  (a stale entry); when a measured file is in no report and the list does
  not name it whole; or when coverage left a line out of the report (a
  no-cover pragma, which this project does not use: name the line in the
  list instead);
- skipped (measure only) when the test stage's build folder holds no tests;
- broken when a measured run cannot start, coverage cannot write its
  report, or the list cannot be read;
- passed otherwise. A failing test in a measured run fails the stage too:
  its coverage is not the whole of it.

The exclusion list is keyed as tests/coverage_exclusions.tsv is (and read
by scripts/gcov_report.py's reader): `file`, `function`, `line`, `branch`,
`reason`, tab-separated, "#" starting a comment. `function` is the qualified
name of the innermost def or class that holds the line (Stage.run, main),
`-` for a line outside any; `line` is the line's text without the blanks
around it (for a statement of several lines, its first line). `branch` is
`-` for the line itself; a branch that no test takes is named by where it
would go: the text of that line, or `(exit)` where it would leave the
function or the module. A branch counts only where its line ran and the
line it goes to ran by another way: a branch into a line that never runs is
told by that line. `*` as the line names every such line and branch of the
function; `*` as both function and line a whole file that no measured run
imports (a file that one does has its lines named one by one).
"""

import argparse
import ast
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, replace
from pathlib import Path

import exit_statuses
from gcov_report import NO_FUNCTION, THE_LINE, WHOLE_FILE, ExclusionError, exclusion_why, read_exclusions

ROOT = Path(__file__).resolve().parent.parent
# Debian's interpreter, which Debian's python3-coverage serves.
INTERPRETER = "/usr/bin/python3"
# The measured files, as globs from the source folder.
MEASURED = ("scripts/*.py", "tests/build_checks.py")
# The ctest tests of the test stage's build folder that run them: the build
# checks, the divide check's own tests, and the package checks of the .deb.
CTEST_TESTS = r"^(build|divide_check|package)\."
MEASURING_STAGE = "scripts"
# Its command, as tests/stages/CMakeLists.txt gives it (test_stage.py holds the two alike).
SCRIPTS_STAGE_COMMAND = ["python3", "-B", "-m", "unittest", "discover", "--start-directory", "scripts/tests",
                         "--top-level-directory", "scripts"]
EXIT = "(exit)"
ARROW = " -> "


@dataclass(frozen=True)
class Unrun:
    file: str
    number: int
    function: str
    text: str  # the line's text; for a branch, TEXT -> TARGET
    branch: bool = False


def functions_by_line(source):
    """[name] for each line of the Python `source` (index 0 unused): the
    qualified name of the innermost def or class that holds it, NO_FUNCTION
    outside any. A decorator's line belongs to what it decorates."""
    lines = source.count("\n") + 2
    names = [NO_FUNCTION] * lines

    def visit(node, prefix):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                name = f"{prefix}{child.name}"
                first = min([child.lineno] + [decorator.lineno for decorator in child.decorator_list])
                for number in range(first, child.end_lineno + 1):
                    names[number] = name
                visit(child, f"{name}.")
            else:
                visit(child, prefix)

    visit(ast.parse(source), "")
    return names


def measured_files(source_folder):
    """The measured files that exist, as paths from the source folder."""
    found = set()
    for pattern in MEASURED:
        found.update(str(path.relative_to(source_folder)) for path in Path(source_folder).glob(pattern))
    return sorted(found)


def unrun(report, source_folder, files):
    """(unrun, reported, pragmas): every line of `files` that no test ran
    and every branch that none took that counts (the module's header), in
    file and line order; the files the report holds; and the lines coverage
    left out of it, "FILE:LINE"."""
    source_folder = Path(source_folder).resolve()
    by_file = {}
    for path, entry in report["files"].items():
        absolute = (source_folder / path).resolve()
        try:
            by_file[str(absolute.relative_to(source_folder))] = entry
        except ValueError:
            continue
    found, pragmas = [], []
    for file in files:
        entry = by_file.get(file)
        if entry is None:
            continue
        source = (source_folder / file).read_text(encoding="utf-8")
        text = [""] + [line.strip() for line in source.splitlines()]
        functions = functions_by_line(source)
        missing = set(entry["missing_lines"])
        pragmas += [f"{file}:{number}" for number in entry["excluded_lines"]]
        for number in sorted(missing):
            found.append(Unrun(file, number, functions[number], text[number]))
        for start, target in sorted(entry["missing_branches"]):
            if start in missing or target in missing:
                continue
            goes_to = EXIT if target < 0 else text[target]
            found.append(Unrun(file, start, functions[start], f"{text[start]}{ARROW}{goes_to}", True))
    found.sort(key=lambda item: (item.file, item.number, item.branch, item.text))
    return found, [file for file in files if file in by_file], pragmas


@dataclass
class Verdict:
    unexcused: list  # Unrun that no entry names
    excused: list  # (Unrun, Exclusion)
    stale: list  # Exclusions that name nothing
    missing_files: list  # measured files in no report, not named whole
    excused_files: list  # (file, Exclusion)
    pragmas: list  # "FILE:LINE" that coverage left out of its report

    @property
    def passed(self):
        return not (self.unexcused or self.stale or self.missing_files or self.pragmas)


def judge(found, exclusions, reported_files, files, pragmas=()):
    """Which unrun lines and branches the list names and which it does not,
    which entries name nothing, which measured files no report holds."""
    used = set()
    unexcused, excused = [], []
    for item in found:
        entry = next((entry for entry in exclusions
                      if (entry.file, entry.function) == (item.file, item.function)
                      and entry.text in (item.text, WHOLE_FILE)), None)
        if entry is None:
            unexcused.append(item)
        else:
            excused.append((item, entry))
            used.add(entry)
    missing, excused_files = [], []
    for file in sorted(set(files) - set(reported_files)):
        entry = next((entry for entry in exclusions if entry.file == file and entry.function == WHOLE_FILE), None)
        if entry is None:
            missing.append(file)
        else:
            excused_files.append((file, entry))
            used.add(entry)
    stale = [entry for entry in exclusions if entry not in used]
    return Verdict(unexcused, excused, stale, missing, excused_files, list(pragmas))


def describe(verdict, exclusions_path):
    """The report's lines: every unrun line and branch, and the verdict."""
    listed = sorted([(item, None) for item in verdict.unexcused] + verdict.excused,
                    key=lambda pair: (pair[0].file, pair[0].number, pair[0].branch))
    lines = sum(1 for item, _ in listed if not item.branch)
    out = [f"lines that no test runs and branches that none takes: {lines} and {len(listed) - lines} "
           f"({len(verdict.excused)} in {exclusions_path}, {len(verdict.unexcused)} not)"]
    first_use = {}
    for item, entry in listed:
        why = exclusion_why(entry, item.number, first_use,
                            "NOT EXCLUDED: no test " + ("takes it" if item.branch else "runs it"))
        kind = "branch " if item.branch else ""
        out.append(f"  {item.file}:{item.number}: {kind}[{item.function}] {item.text}  {why}")
        if entry is None:
            line, _, goes_to = item.text.partition(ARROW)
            out.append(f"    entry: {item.file}\t{item.function}\t{line}\t{goes_to or THE_LINE}\tREASON")
    for file, entry in verdict.excused_files:
        out.append(f"  {file}: the whole file, in no report: excluded: {entry.reason}")
    for file in verdict.missing_files:
        out.append(f"  {file}: NOT EXCLUDED: in no report (no measured run imports it)")
    for where in verdict.pragmas:
        out.append(f"  {where}: left out of the report by a pragma: name it in {exclusions_path} instead")
    for entry in verdict.stale:
        out.append(f"stale exclusion {entry.where}: {entry.file}: [{entry.function}] {entry.text}: "
                   "names nothing that no test runs: remove it")
    if verdict.passed:
        out.append("machinery coverage: passed: every line and branch that no test runs is in the exclusion list")
        return out
    problems = []
    if verdict.unexcused:
        problems.append(f"{len(verdict.unexcused)} line(s) or branch(es) that no test runs and the list does "
                        "not name")
    if verdict.missing_files:
        problems.append(f"{len(verdict.missing_files)} file(s) in no report")
    if verdict.pragmas:
        problems.append(f"{len(verdict.pragmas)} line(s) left out by a pragma")
    if verdict.stale:
        problems.append(f"{len(verdict.stale)} stale exclusion(s)")
    out.append(f"machinery coverage: FAILED: {', '.join(problems)} (see above; how to add an exclusion: "
               "docs/maintainers.md, \"The machinery's coverage\")")
    return out


def read_list(path):
    """The entries of the exclusion list at `path`, a branch's text made
    TEXT -> TARGET as the verdict names it."""
    return [entry if entry.branch == THE_LINE else replace(entry, text=f"{entry.text}{ARROW}{entry.branch}")
            for entry in read_exclusions(path, branch_error=lambda branch: None)]


def decide(report, source_folder, exclusions_path):
    """(status, lines) of the verdict on coverage's JSON report."""
    try:
        exclusions = read_list(exclusions_path)
    except (OSError, ExclusionError) as error:
        return exit_statuses.BROKEN, [f"machinery coverage: BROKEN: {error}"]
    files = measured_files(source_folder)
    found, reported, pragmas = unrun(report, source_folder, files)
    verdict = judge(found, exclusions, reported, files, pragmas)
    status = exit_statuses.PASSED if verdict.passed else exit_statuses.FAILED
    return status, describe(verdict, exclusions_path)


def command_judge(arguments):
    try:
        report = json.loads(Path(arguments.report).read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"machinery coverage: BROKEN: cannot read {arguments.report}: {error}")
        return exit_statuses.BROKEN
    status, lines = decide(report, arguments.source, arguments.exclusions)
    print("\n".join(lines))
    return status


SITECUSTOMIZE = """\
# Starts coverage in every Python process that finds COVERAGE_PROCESS_START
# set (scripts/python_coverage.py measure).
import coverage
coverage.process_startup()
"""


def measuring_environment(folder, environment):
    """The environment of a measured run, with its python3, sitecustomize
    and coverage configuration made in `folder`."""
    folder = Path(folder).resolve()
    (folder / "bin").mkdir(parents=True)
    (folder / "bin" / "python3").symlink_to(INTERPRETER)
    (folder / "site").mkdir()
    (folder / "site" / "sitecustomize.py").write_text(SITECUSTOMIZE, encoding="utf-8")
    (folder / "data").mkdir()
    configuration = folder / "coveragerc"
    configuration.write_text(f"[run]\nbranch = True\nparallel = True\ndata_file = {folder / 'data' / 'coverage'}\n",
                             encoding="utf-8")
    python_path = [str(folder / "site")] + ([environment["PYTHONPATH"]] if environment.get("PYTHONPATH") else [])
    return {**environment, "PATH": f"{folder / 'bin'}{os.pathsep}{environment.get('PATH', '')}",
            "PYTHONPATH": os.pathsep.join(python_path), "COVERAGE_PROCESS_START": str(configuration)}


def measured_runs(source_folder, build_folder):
    """[(what, command)] of the runs that measure: the scripts stage's
    command and the ctest tests that run the
    build checks and the divide check."""
    return [(f"the {MEASURING_STAGE} stage", SCRIPTS_STAGE_COMMAND),
            ("the build checks", ["ctest", "--test-dir", str(build_folder), "-R", CTEST_TESTS,
                                  "--output-on-failure"])]


def coverage_command(*arguments):
    return [INTERPRETER, "-m", "coverage", *arguments]


def command_measure(arguments):
    source = Path(arguments.source).resolve()
    build = (source / arguments.build).resolve()
    output = (source / arguments.output).resolve()
    exclusions = source / arguments.exclusions
    if not (build / "CTestTestfile.cmake").is_file():
        print(f"machinery coverage: SKIPPED: {build} holds no tests: the test stage builds it")
        return exit_statuses.SKIPPED
    if subprocess.run([INTERPRETER, "-c", "import coverage"], capture_output=True).returncode != 0:
        print(f"machinery coverage: BROKEN: {INTERPRETER} cannot import coverage "
              "(scripts/lib.sh ensure_needs machinery-coverage installs it)")
        return exit_statuses.BROKEN
    shutil.rmtree(output, ignore_errors=True)
    environment = measuring_environment(output, os.environ)
    configuration = environment["COVERAGE_PROCESS_START"]
    failed = []
    for what, command in measured_runs(source, build):
        print(f"machinery coverage: measuring {what}: {' '.join(command)}", flush=True)
        try:
            if subprocess.run(command, cwd=source, env=environment, stdin=subprocess.DEVNULL).returncode != 0:
                failed.append(what)
        except OSError as error:
            print(f"machinery coverage: BROKEN: cannot start {command[0]}: {error.strerror}")
            return exit_statuses.BROKEN
    include = ",".join(str(source / pattern) for pattern in MEASURED)
    report = output / "coverage.json"
    try:
        subprocess.run(coverage_command("combine", "-q", f"--rcfile={configuration}"), cwd=source, check=True)
        subprocess.run(coverage_command("json", "-q", f"--rcfile={configuration}", f"--include={include}",
                                        "-o", str(report)), cwd=source, check=True)
        subprocess.run(coverage_command("html", "-q", f"--rcfile={configuration}", f"--include={include}",
                                        "-d", str(output / "html")), cwd=source, check=True)
    except subprocess.CalledProcessError as error:
        print(f"machinery coverage: BROKEN: coverage could not write its report: {error}")
        return exit_statuses.BROKEN
    data = json.loads(report.read_text(encoding="utf-8"))
    # coverage's * also matches the tests below scripts/: the figures are of the measured files alone.
    measured = {str(source / file) for file in measured_files(source)}
    totals = [entry["summary"] for path, entry in data["files"].items() if str((source / path).resolve()) in measured]
    print(f"{', '.join(MEASURED)}: lines {sum(t['covered_lines'] for t in totals)} of "
          f"{sum(t['num_statements'] for t in totals)} run; branches {sum(t['covered_branches'] for t in totals)} "
          f"of {sum(t['num_branches'] for t in totals)} taken; HTML report: {output / 'html' / 'index.html'}")
    status, lines = decide(data, source, exclusions)
    print("\n".join(lines))
    if failed:
        print(f"machinery coverage: FAILED: tests failed in {' and '.join(failed)} (see above): "
              "what they did not run is not known")
        return exit_statuses.FAILED
    return status


def main(argv):
    parser = argparse.ArgumentParser(description="The branch coverage of the machinery's Python and its verdict.")
    commands = parser.add_subparsers(dest="command", required=True)
    measure = commands.add_parser("measure", help="run the tests under coverage and judge the report")
    measure.add_argument("--source", default=str(ROOT), help="the source folder")
    measure.add_argument("--build", default="build/test", help="the test stage's build folder")
    measure.add_argument("--output", default="build/machinery-coverage", help="the folder for the data and reports")
    measure.add_argument("--exclusions", default="scripts/coverage_exclusions.tsv",
                         help="the exclusion list, from the source folder")
    judged = commands.add_parser("judge", help="judge coverage's JSON report")
    judged.add_argument("--source", required=True, help="the source folder")
    judged.add_argument("--report", required=True, help="the report of `coverage json`")
    judged.add_argument("--exclusions", required=True, help="the exclusion list")
    arguments = parser.parse_args(argv)
    return command_measure(arguments) if arguments.command == "measure" else command_judge(arguments)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
