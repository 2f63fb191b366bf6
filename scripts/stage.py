#!/usr/bin/env python3
"""The stages of the test command as tests of a CTest project of their own
(tests/stages/CMakeLists.txt, run by scripts/test.sh): what a run chooses,
how one stage ends, and the run's closing lines.

    stage.py plan [STAGE|GROUP...]   < the listing `ctest --show-only=json-v1`
        two lines: the label regex that ctest runs (each stage carries its
        name, its group and `default` or `on-request` as labels; no name
        runs those labelled default), and the purposes (scripts/packages.tsv)
        of the stages chosen, which the install test installs (where only
        install is named, those of every stage run by default).
    stage.py run [--skip-fails] STAGE COMMAND...
        runs COMMAND with no standard input; its output is shown and kept in
        build/stages/STAGE.log. It ends with COMMAND's status (0 passed,
        77 skipped, 99 broken, any other failed), but one that passed while
        a fixture that lets this machine run the build's programs skipped
        (an emulation skip file, tests/e2e/emulation_fixture.sh, written
        during the stage) ends skipped: the stage proved nothing. What the
        summary needs goes to build/stages/results/STAGE.json: the outcome,
        its reason (the last line printed), the time, and the tests that the
        ctest runs of the stage (every JUnit file build/*/Testing/*.xml
        written meanwhile) record as skipped, or as failed with a line
        saying BROKEN (ctest's JUnit file records no exit status).
        --skip-fails: CI=true, and KESTRELMOOR3_SKIPPABLE_STAGES does not
        name the stage, so ctest counts its skip as a failure.
    stage.py summary
        the closing lines, from build/stages/results (scripts/test.sh
        empties it before each run): each stage with its outcome, time and
        reason, every test skipped inside a stage with its reason, every
        check that ended broken, with its reason, and last, for each stage
        that did not pass, the end of its output and its reason.
"""

import json
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from exit_statuses import BROKEN, FAILED, PASSED, SKIPPED

STAGES = Path("build/stages")
RESULTS = STAGES / "results"
RUNS = ("default", "on-request", "always")
SKIP_FILES = "build/*/tests/*emulation-unavailable"
JUNIT_FILES = "build/*/Testing/*.xml"
REASON_WIDTH = 200
# How much of a stage's output the closing lines repeat where it did not
# pass: a reader who sees only the end of the run still sees why.
TAIL_LINES = 15
SKIPPABLE = "KESTRELMOOR3_SKIPPABLE_STAGES"


def stage_list(listing):
    """[(name, labels)] of the tests of the stages' project, in its order,
    from ctest's json-v1 listing."""
    found = []
    for test in json.loads(listing)["tests"]:
        labels = next((prop["value"] for prop in test.get("properties", []) if prop["name"] == "LABELS"), [])
        found.append((test["name"], labels))
    return found


def purpose_of(labels):
    return next((label[len("purpose="):] for label in labels if label.startswith("purpose=")), None)


def plan(stages, named):
    """(label regex, purposes) of a run of the stages named (stages or
    groups); ValueError for a name that is neither."""
    known = {name for name, labels in stages if name in labels}
    known |= {label for _, labels in stages for label in labels
              if label not in RUNS and not label.startswith("purpose=")}
    unknown = sorted(set(named) - known)
    if unknown:
        raise ValueError(f"no such stage or group: {' '.join(unknown)} "
                         f"(the stages: {' '.join(name for name, labels in stages if name in labels)})")
    chosen = [labels for _, labels in stages if set(labels) & set(named)] if named else []
    if not [labels for labels in chosen if purpose_of(labels)]:
        chosen = [labels for _, labels in stages if "default" in labels]
    purposes = " ".join(dict.fromkeys(purpose_of(labels) for labels in chosen if purpose_of(labels)))
    if not named:
        return "^default$", purposes
    # ctest's regular expressions, with only their metacharacters escaped.
    escaped = [re.sub(r"([][.+*?^$(){}|\\])", r"\\\1", name) for name in named]
    return "^(" + "|".join(escaped) + ")$", purposes


def clipped(text):
    text = text.strip()
    return text if len(text) <= REASON_WIDTH else text[: REASON_WIDTH - 3] + "..."


def last_line(lines):
    return next((clipped(line) for line in reversed(lines) if line.strip()), "")


def skip_reason(output):
    """Why a test skipped itself: the message of GTEST_SKIP (the first line
    after "FILE:LINE: Skipped"), else the last line it printed."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            message = next((text.strip() for text in lines[index + 1:] if text.strip()), "")
            return message if message and not message.startswith("[  SKIPPED ]") else "(GTEST_SKIP gave no reason)"
    return last_line(lines) or "(the test printed no reason)"


# How ctest's JUnit file marks a test that skipped itself (SKIP_RETURN_CODE,
# or SKIP_REGULAR_EXPRESSION, which GoogleTest's discovered tests set).
SKIP_MESSAGES = re.compile(r"^(SKIP_RETURN_CODE=\d+|SKIP_REGULAR_EXPRESSION_MATCHED)$")
BROKEN_LINE = re.compile(r"\bBROKEN: ")


def junit_findings(path):
    """(skipped, broken): [(test, reason)] of the tests that ctest's JUnit
    file records as skipped or disabled, and of those that failed saying
    BROKEN (the last such line is the reason)."""
    skipped, broken = [], []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name, status, output = case.get("name"), case.get("status"), case.findtext("system-out") or ""
        mark = case.find("skipped")
        if status == "disabled":
            skipped.append((name, "disabled"))
        elif status == "notrun" and mark is not None and SKIP_MESSAGES.match(mark.get("message", "")):
            skipped.append((name, skip_reason(output)))
        elif status == "fail":
            said = [line for line in output.splitlines() if BROKEN_LINE.search(line)]
            if said:
                broken.append((name, clipped(said[-1])))
    return skipped, broken


def written_since(pattern, since_ns, root=Path(".")):
    """The files of `pattern` under root written at or after since_ns (a
    file's time comes from the kernel's coarse clock: one written in the
    same tick as the stage's log was made counts)."""
    return sorted(path for path in root.glob(pattern)
                  if path.stat().st_mtime_ns >= since_ns and not path.is_relative_to(root / STAGES))


def outcome_of(status):
    return {PASSED: "passed", SKIPPED: "skipped", BROKEN: "broken"}.get(status, "failed")


def run(name, command, skip_fails=False, root=Path("."), out=sys.stdout):
    """Runs one stage; its exit status."""
    log_path, result_path = root / STAGES / f"{name}.log", root / RESULTS / f"{name}.json"
    result_path.parent.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    lines = []
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        since = log_path.stat().st_mtime_ns
        try:
            process = subprocess.Popen(command, cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
        except OSError as error:
            lines.append(f"{name}: BROKEN: cannot start {command[0]}: {error.strerror}")
            status = BROKEN
        else:
            interrupted = False
            with process:
                try:
                    for raw in process.stdout:
                        text = raw.decode("utf-8", errors="replace")
                        out.write(text)
                        out.flush()
                        log.write(text)
                        log.flush()
                        lines.append(text)
                except KeyboardInterrupt:
                    # Ctrl-C: the stage's own processes, in the same process
                    # group, have it too; they end as they do.
                    interrupted = True
                status = process.wait()
            if interrupted:
                lines.append(f"{name}: FAILED: interrupted")
                status = FAILED
            elif status < 0:
                lines.append(f"{name}: FAILED: killed by signal {-status}")
                status = FAILED
        skips = written_since(SKIP_FILES, since, root)
        if status == PASSED and skips:
            reason = skips[0].read_text(encoding="utf-8", errors="replace").strip()
            lines.append(f"{name}: SKIPPED: a fixture of its tests skipped ({skips[0].relative_to(root)}): {reason}")
            status = SKIPPED
        if lines and not lines[-1].endswith("\n"):
            print(lines[-1], file=out, flush=True)
            log.write(lines[-1] + "\n")
    skipped, broken, unread = [], [], []
    for path in written_since(JUNIT_FILES, since, root):
        try:
            found = junit_findings(path)
        except (OSError, ElementTree.ParseError) as error:
            unread.append(f"{path.relative_to(root)}: {error}")
            continue
        skipped += found[0]
        broken += found[1]
    outcome = outcome_of(status)
    reason = "" if outcome == "passed" else last_line(lines) or f"(exit status {status}, and no output)"
    tail = [] if outcome in ("passed", "skipped") else [clipped(line) for line in lines[-TAIL_LINES:]]
    result = {"stage": name, "outcome": outcome, "seconds": round(time.monotonic() - started),
              "reason": reason, "tail": tail, "skip_fails": skip_fails and outcome == "skipped",
              "skipped": skipped, "broken": broken, "unread": unread, "started": since}
    result_path.write_text(json.dumps(result), encoding="utf-8")
    return status


def duration(seconds):
    return f"{seconds // 60}:{seconds % 60:02d}"


def shown_reason(result):
    """Why the stage of `result` ended as it did, as the closing lines say it."""
    if result["skip_fails"]:
        return result["reason"] + f" (under CI=true, and not named in {SKIPPABLE}: fails the run)"
    return result["reason"]


def summary(results):
    """The closing lines of the run whose stage results are `results`."""
    results = sorted(results, key=lambda result: result["started"])
    width = max([len(result["stage"]) for result in results] + [5])
    out = ["", "==== summary", f"{'stage':<{width}}  {'outcome':<7}  {'time':>5}  reason"]
    for result in results:
        out.append(f"{result['stage']:<{width}}  {result['outcome']:<7}  {duration(result['seconds']):>5}  "
                   f"{shown_reason(result)}".rstrip())
    for title, key in (("tests skipped inside the stages:", "skipped"), ("checks that ended broken:", "broken"),
                       ("JUnit files that could not be read:", "unread")):
        rows = [f"  {result['stage']}: " + (": ".join(item) if isinstance(item, list) else item)
                for result in results for item in result[key]]
        if rows:
            out += ["", title, *rows]
    out.append(f"each stage's log: {STAGES}/STAGE.log; ctest's record of the run: {STAGES}/junit.xml")
    # What went wrong comes last, where a reader of the run's end looks.
    unpassed = [result for result in results if result["outcome"] in ("failed", "broken") or result["skip_fails"]]
    for result in unpassed:
        if result["tail"]:
            out += ["", f"the end of {STAGES}/{result['stage']}.log:", *(f"  {line}" for line in result["tail"])]
    if unpassed:
        out += ["", "stages that did not pass:",
                *(f"  {result['stage']}: {result['outcome']}: {shown_reason(result)}" for result in unpassed)]
    return out


def main(argv, root=Path("."), stdin=sys.stdin, out=sys.stdout):
    command = argv[0] if argv else ""
    try:
        if command == "plan":
            regex, purposes = plan(stage_list(stdin.read()), argv[1:])
            print(regex, purposes, sep="\n", file=out)
            return PASSED
        if command == "run" and len(argv) >= 3:
            skip_fails = argv[1] == "--skip-fails"
            name, *stage_command = argv[2:] if skip_fails else argv[1:]
            if stage_command:
                return run(name, stage_command, skip_fails, root, out)
        if command == "summary" and len(argv) == 1:
            paths = sorted((root / RESULTS).glob("*.json"))
            print("\n".join(summary([json.loads(path.read_text(encoding="utf-8")) for path in paths])), file=out)
            return PASSED
    except (OSError, ValueError, KeyError) as error:
        print(f"stage.py: BROKEN: {error}", file=sys.stderr)
        return BROKEN
    print(__doc__.strip(), file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
