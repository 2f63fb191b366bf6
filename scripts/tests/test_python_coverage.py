"""The stale pragmas, against coverage.py's real JSON report of a small
program run here under Debian's interpreter; and the measured runs'
counting of a program started by name."""

import io
import json
import os
import re
import subprocess
import tempfile
import textwrap
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import python_coverage
from exit_statuses import FAILED, PASSED, SKIPPED

# Each pragma says whether it is stale; the last line calls what runs.
TOOL = textwrap.dedent("""\
    import sys


    def never():  # pragma: no cover - kept: its def line runs, its body never
        return 1


    def called():  # pragma: no cover - stale: every line runs
        return 2


    def partly(value):  # pragma: no cover - kept: its last line never runs
        if value:
            return 1
        return 2


    def one_way(value):
        if value:  # pragma: no branch - kept: one way only
            return 1
        return 2


    def both_ways(value):
        if value:  # pragma: no branch - stale: both ways
            return 1
        return 2


    def first(values):
        # The generator's loop on its own line is a way the parser does not predict.
        return next(value for value in values if value)  # pragma: no branch - kept: never runs out


    if len(sys.argv) > 5:  # pragma: no cover - kept: its body never runs
        print("many")
    if sys.argv:  # pragma: no cover - stale: its body runs
        total = len(
            sys.argv)  # pragma: no cover - stale: the statement of its line runs
    count = 1  # pragma: no branch - stale: the line has one way
    called(), partly(1), one_way(1), both_ways(1), both_ways(0), first([0, 1])
    """)

STALE = [
    "tool.py:8: no-cover pragma, and every line it excludes ran",
    "tool.py:37: no-cover pragma, and every line it excludes ran",
    "tool.py:39: no-cover pragma, and every line it excludes ran",
    "tool.py:40: no-branch pragma on a line that has no second way (ways into excluded lines aside)",
    "tool.py:25: no-branch pragma, and its line took every way it has",
]

# What a measured run's environment is without the measurement: the fixture
# is counted by a coverage of its own.
PLAIN = {name: value for name, value in os.environ.items()
         if name not in ("COVERAGE_PROCESS_START", "COVERAGE_RCFILE", "COVERAGE_FILE", "KESTRELMOOR3_SOURCE")}


def interpreter_has_coverage():
    return subprocess.run([python_coverage.INTERPRETER, "-c", "import coverage"], capture_output=True,
                          env=PLAIN).returncode == 0


def coverage(folder, *arguments, environment=None):
    subprocess.run([python_coverage.INTERPRETER, "-m", "coverage", *arguments], cwd=folder, check=True,
                   capture_output=True, env=environment or PLAIN)


@unittest.skipUnless(interpreter_has_coverage(), f"{python_coverage.INTERPRETER} cannot import coverage "
                     "(python3-coverage, purpose scripts of scripts/packages.tsv)")
class StaleTest(unittest.TestCase):
    def stale(self, source):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "tool.py").write_text(source)
            (root / "rc").write_text("[run]\nbranch = True\n")
            coverage(root, "run", "--rcfile=rc", "tool.py")
            coverage(root, "json", "--rcfile=rc", "-o", "report.json")
            # Under the measurement's own environment, so that it is counted.
            done = subprocess.run([python_coverage.INTERPRETER, "-B", str(Path(python_coverage.__file__)),
                                   "stale", "--source", folder, str(root / "report.json")],
                                  capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_each_pragma_that_excuses_nothing_is_named(self):
        status, out = self.stale(TOOL)
        self.assertEqual(status, FAILED, out)
        self.assertEqual(sorted(out.splitlines()), sorted(f"stale pragma {line}: remove it" for line in STALE))

    def test_passes_without_stale_pragmas(self):
        status, out = self.stale(re.sub(r"  # pragma: no (cover|branch) - stale.*", "", TOOL))
        self.assertEqual((status, out), (PASSED, ""))


@unittest.skipUnless(interpreter_has_coverage(), f"{python_coverage.INTERPRETER} cannot import coverage")
class MeasuredRunTest(unittest.TestCase):
    def test_a_program_started_by_name_is_counted(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            # The parent is started by name too, as ctest starts the checks.
            (root / "parent.py").write_text("import subprocess\nsubprocess.run(['python3', 'child.py'], check=True)\n")
            (root / "child.py").write_text("import sys\nif sys.argv:\n    print('child')\n")
            (root / "rc").write_text("[run]\nbranch = True\nparallel = True\n")
            environment = python_coverage.measuring_environment(root / "measure", PLAIN, root / "rc")
            subprocess.run(["python3", "parent.py"], cwd=root, env=environment, check=True, capture_output=True)
            coverage(root, "combine", environment=environment)
            coverage(root, "json", "-o", "report.json", environment=environment)
            files = json.loads((root / "report.json").read_text())["files"]
            self.assertEqual(files["child.py"]["executed_lines"], [1, 2, 3])
            self.assertEqual(files["child.py"]["executed_branches"], [[2, 3]])
            self.assertIn("parent.py", files)


class MeasureTest(unittest.TestCase):
    def test_skipped_without_the_test_stages_build(self):
        with tempfile.TemporaryDirectory() as folder, redirect_stdout(io.StringIO()) as out:
            status = python_coverage.main(["measure", "--build", folder, "--output", str(Path(folder) / "out")])
        self.assertEqual(status, SKIPPED)
        self.assertIn("holds no tests", out.getvalue())


if __name__ == "__main__":
    unittest.main()
