#!/usr/bin/env python3
"""The coverage report of src/, and its verdict.

    gcov_report.py zero BUILD...
    gcov_report.py report --source DIR --exclusions FILE --output DIR BUILD=GCOV...

`zero` removes the counts (.gcda files) that earlier runs left in the build
folders, so that a report tells of one run of the tests.

`report` has gcovr read each counted build folder with that build's gcov
(the native one, x86_64-w64-mingw32-gcov for the Windows build run under
Wine), throw branches and branches the compiler knows cannot be taken left
out, and merges them: a line counts as run when any build's tests ran it,
and a branch of a line as taken when any build that ran the line took it
(branches_of_runs says why not gcovr's merge of the branches).
It writes gcovr's HTML report (OUTPUT/index.html) and its JSON
(OUTPUT/coverage.json), prints gcovr's summary, then every line of src/
that no test runs and every branch that no test takes on a line that runs,
and decides:

- failed when such a line or branch is not named in the exclusion list,
  when an entry of the list names no such line or branch (a stale entry:
  it was run, changed or removed), or when a .cpp file of src/ is in no
  build's report and the list does not name it whole;
- skipped when a build folder holds no counts: its tests did not run
  (Wine's fixture skipped them, say), and there is nothing to judge;
- broken when gcovr fails;
- passed otherwise.

The counted builds are compiled without the optimiser and so without
inlining (CMakeLists.txt, KESTRELMOOR3_COVERAGE): each branch gcov counts
on a line of src/ is then that line's own test, not one of a library's
inlined into it. The branches of a line that no test runs are not judged
one by one: the line's own verdict covers them.

The exclusion list is a tab-separated file: `file`, `function`, `line`,
`branch`, `reason`; "#" starts a comment line. `file` is the path from the
source folder (src/...). `line` is the line's text without the blanks
around it, and `function` the name gcovr gives the function that holds it,
without its parameter list (kestrelmoor3::platform::ProgramFileName): line
numbers move with every edit above the line, and a text alone repeats (two
functions both `return std::nullopt;`), while the two together change only
when the line itself or its function changes, which is when the reason
must be read again. `-` is the function of a line before the file's first
function. `branch` says what of the line the entry names:

- `-`: the line itself, which no test runs;
- a number N: the line's branch N, counted from 0 in the order gcov lists
  the line's branches (throw and unreachable ones left out), as the stage's
  log prints it. The order is the compiler's, fixed for a given line: it
  changes only when the line's text does (a condition added or reordered),
  which changes the key anyway;
- `*`: every branch of the line that no test takes, for a reason that holds
  for all of them.

An entry names every uncovered line (or branch) of that text in that
function. `*` as the line (with `-` as the branch) names every uncovered
line of the function (one that no run here calls at all); `*` as both
function and line names a whole file that no build here compiles.
"""

import argparse
import json
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import exit_statuses

WHOLE_FILE = "*"
NO_FUNCTION = "-"
THE_LINE = "-"
ANONYMOUS_NAMESPACE = "(anonymous namespace)"
EVERY_BRANCH = "*"
FIELDS = ("file", "function", "line", "branch", "reason")


class ExclusionError(Exception):
    pass


@dataclass(frozen=True)
class Exclusion:
    file: str
    function: str
    text: str
    branch: str  # THE_LINE, EVERY_BRANCH or a branch's index, as written
    reason: str
    where: str  # FILE:LINE of the entry, for messages


@dataclass(frozen=True)
class Uncovered:
    file: str
    number: int
    function: str
    text: str


@dataclass(frozen=True)
class UncoveredBranch:
    file: str
    number: int
    function: str
    text: str
    branch: int  # its index among the line's branches, as gcov lists them
    of: int  # how many branches the line has


def gcov_branch_error(branch):
    """Why `branch` names no branch of a gcov report's line, or None."""
    if branch in (THE_LINE, EVERY_BRANCH) or branch.isdigit():
        return None
    return (f"the branch is {THE_LINE} (the line), {EVERY_BRANCH} (its every untaken branch) or a branch's number, "
            f"not {branch}")


def read_exclusions(path):
    """The entries of the exclusion list at `path`."""
    entries = []
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        fields = raw.split("\t")
        where = f"{path}:{number}"
        if len(fields) != len(FIELDS) or not all(field.strip() for field in fields):
            raise ExclusionError(f"{where}: not {len(FIELDS)} tab-separated fields ({', '.join(FIELDS)}), "
                                 f"none empty: {raw}")
        file, function, text, branch, reason = (field.strip() for field in fields)
        if function == WHOLE_FILE and text != WHOLE_FILE:
            raise ExclusionError(f"{where}: a whole file is named by {WHOLE_FILE} as both function and line")
        if (error := gcov_branch_error(branch)) is not None:
            raise ExclusionError(f"{where}: {error}")
        if text == WHOLE_FILE and branch != THE_LINE:
            raise ExclusionError(f"{where}: a whole function or file names its lines: {THE_LINE} as the branch")
        entries.append(Exclusion(file, function, text, branch if not branch.isdigit() else str(int(branch)),
                                 reason, where))
    return entries


def function_name(signature):
    """gcovr's name of a function without its parameter list (and whatever
    follows it): "ns::F(int) const" is "ns::F", and a function of an
    unnamed namespace keeps it ("ns::(anonymous namespace)::F"); a lambda is
    named by the function it is in."""
    depth = 0
    for at, char in enumerate(signature):
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        elif char == "(" and depth == 0 and at > 0 and not signature.startswith(ANONYMOUS_NAMESPACE, at):
            return signature[:at]
    return signature


def enclosing_function(functions, number):
    """The function that holds line `number`: the one that starts last at or
    before it, by gcovr's list of the file's functions; of several that
    start on one line (a template's instances), the last by name, in
    whatever order gcovr lists them; NO_FUNCTION before the first (such as
    a class's line, where the compiler's own members are counted)."""
    before = [function for function in functions if function["lineno"] <= number]
    if not before:
        # The small program of test_gcov_report.py has no line before its first function.
        return NO_FUNCTION  # pragma: no cover - see above
    return function_name(max(before, key=lambda function: (function["lineno"], function["name"]))["name"])


def branches_of_runs(build_reports):
    """{(file, line number): [count of each branch]} of the lines that ran,
    from each build's own report: a line's branches are those of the builds
    that ran it, and a branch is taken when any of them took it.

    gcov tells a throw branch (which gcovr leaves out) only on a line that
    ran: on one that a build never ran, every branch is "never executed",
    throw or not. gcovr's merge of the builds' reports adds them up by their
    place in the line's list, so that a line run by the Linux build only
    would show the throw branches of the Windows build, which never ran it,
    as branches that no test takes."""
    runs = {}
    for build_report in build_reports:
        for entry in build_report["files"]:
            for line in entry["lines"]:
                if line["count"] == 0 or line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                    continue
                counts = runs.setdefault((entry["file"], line["line_number"]), [])
                for index, branch in enumerate(line.get("branches", [])):
                    if index == len(counts):
                        counts.append(0)
                    counts[index] += branch["count"]
    return runs


def uncovered(report, source_folder, build_reports=None):
    """(lines, branches): every code line that no test ran, and every branch
    that none took on a line that ran, of the files in gcovr's JSON report
    (the branches from `build_reports`, each build's own, where given: see
    branches_of_runs), in file and line order."""
    runs = branches_of_runs(build_reports if build_reports is not None else [report])
    lines, branches = [], []
    for entry in sorted(report["files"], key=lambda entry: entry["file"]):
        file = entry["file"]
        text_of = (Path(source_folder) / file).read_text(encoding="utf-8", errors="replace").splitlines()
        for line in sorted(entry["lines"], key=lambda line: line["line_number"]):
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            number = line["line_number"]
            text = text_of[number - 1].strip() if number <= len(text_of) else ""
            function = enclosing_function(entry.get("functions", []), number)
            if line["count"] == 0:
                lines.append(Uncovered(file, number, function, text))
                continue
            counts = runs.get((file, number), [])
            branches.extend(UncoveredBranch(file, number, function, text, index, len(counts))
                            for index, count in enumerate(counts) if count == 0)
    return lines, branches


@dataclass
class Verdict:
    unexcused: list  # Uncovered lines no entry names
    excused: list  # (Uncovered, Exclusion)
    stale: list  # Exclusions that name nothing
    missing_files: list  # .cpp files of src/ in no report and not named whole
    excused_files: list  # (file, Exclusion) named whole
    unexcused_branches: list  # UncoveredBranch no entry names
    excused_branches: list  # (UncoveredBranch, Exclusion)

    @property
    def passed(self):
        return not (self.unexcused or self.unexcused_branches or self.stale or self.missing_files)


def names_line(entry, line):
    return ((entry.file, entry.function) == (line.file, line.function) and entry.branch == THE_LINE
            and entry.text in (line.text, WHOLE_FILE))


def names_branch(entry, branch):
    return ((entry.file, entry.function, entry.text) == (branch.file, branch.function, branch.text)
            and entry.branch in (str(branch.branch), EVERY_BRANCH))


def judge(lines, exclusions, reported_files=(), source_files=(), branches=()):
    """Which uncovered lines and untaken branches the exclusion list names
    and which it does not, which entries name nothing, and which source
    files no report holds."""
    used = set()

    def sort(items, names):
        unexcused, excused = [], []
        for item in items:
            entry = next((entry for entry in exclusions if names(entry, item)), None)
            if entry is None:
                unexcused.append(item)
            else:
                excused.append((item, entry))
                used.add(entry)
        return unexcused, excused

    unexcused, excused = sort(lines, names_line)
    unexcused_branches, excused_branches = sort(branches, names_branch)
    missing, excused_files = [], []
    for file in sorted(set(source_files) - set(reported_files)):
        entry = next((entry for entry in exclusions if entry.file == file and entry.function == WHOLE_FILE), None)
        if entry is None:
            missing.append(file)
        else:
            excused_files.append((file, entry))
            used.add(entry)
    stale = [entry for entry in exclusions if entry not in used]
    return Verdict(unexcused, excused, stale, missing, excused_files, unexcused_branches, excused_branches)


def exclusion_why(entry, number, first_use, not_excluded):
    """Why the log lists the item on line `number`: `not_excluded` where no
    entry names it; else the entry's reason at its first item, and a pointer
    to that line at each later one (`first_use`: entry -> its first line,
    filled in as the log is written)."""
    if entry is None:
        return not_excluded
    if entry in first_use:
        return f"excluded: as line {first_use[entry]}"
    first_use[entry] = number
    return f"excluded ({entry.where}): {entry.reason}"


def describe(verdict, exclusions_path):
    """The report's lines: every uncovered line and branch, and the verdict."""
    out = []
    listed = sorted([(line, None) for line in verdict.unexcused] + verdict.excused,
                    key=lambda pair: (pair[0].file, pair[0].number))
    out.append(f"lines that no test runs: {len(listed)} "
               f"({len(verdict.excused)} in {exclusions_path}, {len(verdict.unexcused)} not)")
    first_use = {}
    for line, entry in listed:
        why = exclusion_why(entry, line.number, first_use, "NOT EXCLUDED: no test runs it")
        out.append(f"  {line.file}:{line.number}: {line.text}  [{line.function}] {why}")
    for file, entry in verdict.excused_files:
        out.append(f"  {file}: the whole file, built by no build here: excluded: {entry.reason}")
    for file in verdict.missing_files:
        out.append(f"  {file}: NOT EXCLUDED: in no build's report (no build here compiles it)")
    branches = sorted([(branch, None) for branch in verdict.unexcused_branches] + verdict.excused_branches,
                      key=lambda pair: (pair[0].file, pair[0].number, pair[0].branch))
    out.append(f"branches that no test takes on lines that run: {len(branches)} "
               f"({len(verdict.excused_branches)} in {exclusions_path}, {len(verdict.unexcused_branches)} not)")
    for branch, entry in branches:
        why = exclusion_why(entry, branch.number, first_use, "NOT EXCLUDED: no test takes it")
        out.append(f"  {branch.file}:{branch.number}: branch {branch.branch} (of {branch.of}): {branch.text}  "
                   f"[{branch.function}] {why}")
    for entry in verdict.stale:
        named = "line" if entry.branch == THE_LINE else f"branch {entry.branch}"
        out.append(f"stale exclusion {entry.where}: {entry.file}: [{entry.function}] {entry.text}: {named}: "
                   f"names no {'line that no test runs' if entry.branch == THE_LINE else 'branch that no test takes'}"
                   ": remove it")
    if verdict.passed:
        out.append("coverage: passed: every line of src/ that no test runs, and every branch that no test takes, "
                   "is in the exclusion list")
    else:
        problems = []
        if verdict.unexcused:
            problems.append(f"{len(verdict.unexcused)} line(s) that no test runs and the list does not name")
        if verdict.unexcused_branches:
            problems.append(f"{len(verdict.unexcused_branches)} branch(es) that no test takes and the list "
                            "does not name")
        if verdict.missing_files:
            problems.append(f"{len(verdict.missing_files)} file(s) in no report")
        if verdict.stale:
            problems.append(f"{len(verdict.stale)} stale exclusion(s)")
        out.append(f"coverage: FAILED: {', '.join(problems)} (see above; how to add an exclusion: "
                   "docs/maintainers.md, \"The coverage stage\")")
    return out


def summary_counts(report):
    """(lines run, lines, branches taken, branches) of gcovr's JSON report."""
    run = total = taken = branches = 0
    for entry in report["files"]:
        for line in entry["lines"]:
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            total += 1
            run += line["count"] > 0
            branches += len(line.get("branches", []))
            taken += sum(1 for branch in line.get("branches", []) if branch["count"] > 0)
    return run, total, taken, branches


def gcovr_json(source, build, gcov, output):
    """gcovr's JSON report of src/ from one build folder, read with that
    build's gcov. (gcovr takes a relative filter as relative to where it
    runs: these are absolute.)

    gcovr follows symbolic links in its search for counts, and the build
    folder holds links that lead out of it: the Wine prefixes' drive links
    (dosdevices/z: is /), through which it would find the other build's
    counts and read them with the wrong gcov, adding their lines to this
    build's and keeping the throw branches that gcov marks. So every folder
    whose real path is outside the build folder is left out (gcovr matches
    the real path)."""
    only_src = re.escape(str(Path(source).resolve() / "src")) + "/"
    outside_build = "/(?!" + re.escape(str(Path(build).resolve()).lstrip("/")) + "(/|$))"
    subprocess.run(["gcovr", "--root", str(source), "--filter", only_src, "--exclude-directories", outside_build,
                    "--exclude-throw-branches", "--exclude-unreachable-branches", "--gcov-executable", gcov,
                    "--json", "-o", str(output), str(build)], check=True)
    return output


def command_zero(arguments):
    removed = 0
    for build in arguments.builds:
        for counts in Path(build).rglob("*.gcda"):
            counts.unlink()
            removed += 1
    print(f"coverage: removed {removed} .gcda file(s) of earlier runs")
    return exit_statuses.PASSED


def command_report(arguments):
    source = Path(arguments.source).resolve()
    output = Path(arguments.output)
    output.mkdir(parents=True, exist_ok=True)
    try:
        exclusions = read_exclusions(arguments.exclusions)
    except (OSError, ExclusionError) as error:  # pragma: no cover - an unreadable list; the tests give a good one
        print(f"coverage: BROKEN: {error}")
        return exit_statuses.BROKEN
    tracefiles = []
    for number, build_and_gcov in enumerate(arguments.builds):
        build, _, gcov = build_and_gcov.partition("=")
        if not any(Path(build).rglob("*.gcda")):
            print(f"coverage: SKIPPED: {build} holds no counts (.gcda): its tests did not run")
            return exit_statuses.SKIPPED
        try:
            tracefiles.append(gcovr_json(source, build, gcov or "gcov", output / f"build-{number}.json"))
        # gcovr failing: the tests run the real gcovr on a good fixture.
        except (OSError, subprocess.CalledProcessError) as error:  # pragma: no cover - see above
            print(f"coverage: BROKEN: gcovr could not read {build}: {error}")
            return exit_statuses.BROKEN
    merged = output / "coverage.json"
    adds = [argument for tracefile in tracefiles for argument in ("--add-tracefile", str(tracefile))]
    try:
        subprocess.run(["gcovr", "--root", str(source), *adds, "--json-pretty", "-o", str(merged)], check=True)
        subprocess.run(["gcovr", "--root", str(source), *adds, "--html-details", "-o", str(output / "index.html"),
                        "--print-summary"], check=True)
    # gcovr failing: the tests run the real gcovr on a good fixture.
    except (OSError, subprocess.CalledProcessError) as error:  # pragma: no cover - see above
        print(f"coverage: BROKEN: gcovr could not merge the reports: {error}")
        return exit_statuses.BROKEN
    report = json.loads(merged.read_text(encoding="utf-8"))
    run, total, taken, branches_total = summary_counts(report)
    print(f"src/: lines {run} of {total} run; branches {taken} of {branches_total} taken "
          "(throw and unreachable branches left out); HTML report: "
          f"{output / 'index.html'}")
    build_reports = [json.loads(Path(tracefile).read_text(encoding="utf-8")) for tracefile in tracefiles]
    lines, branches = uncovered(report, source, build_reports)
    source_files = [str(path.relative_to(source)) for path in sorted((source / "src").glob("*.cpp"))]
    verdict = judge(lines, exclusions, [entry["file"] for entry in report["files"]], source_files, branches)
    print("\n".join(describe(verdict, arguments.exclusions)))
    return exit_statuses.PASSED if verdict.passed else exit_statuses.FAILED


def main(argv):
    parser = argparse.ArgumentParser(description="The coverage report of src/ and its verdict.")
    commands = parser.add_subparsers(dest="command", required=True)
    zero = commands.add_parser("zero", help="remove the counts of earlier runs")
    zero.add_argument("builds", nargs="+", metavar="BUILD")
    report = commands.add_parser("report", help="write the report and judge it")
    report.add_argument("--source", required=True, help="the source folder")
    report.add_argument("--exclusions", required=True, help="the exclusion list")
    report.add_argument("--output", required=True, help="the folder for the HTML and JSON reports")
    report.add_argument("builds", nargs="+", metavar="BUILD=GCOV",
                        help="a counted build folder and the gcov that reads it (default gcov)")
    arguments = parser.parse_args(argv)
    return command_zero(arguments) if arguments.command == "zero" else command_report(arguments)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
