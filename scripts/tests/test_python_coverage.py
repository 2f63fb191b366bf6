"""The verdict on the machinery's coverage, against coverage.py's real data
and JSON report of a small program run here under Debian's interpreter; and
the measured runs' counting of a program started by name."""

import io
import json
import os
import subprocess
import tempfile
import textwrap
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import python_coverage
from exit_statuses import BROKEN, FAILED, PASSED, SKIPPED
from gcov_report import Exclusion

# sign takes one side of its test, into a line that no run reaches; twice is
# never called; Reader.read leaves its loop the first time, so that the
# branch back to the loop is the only way there not taken; the module's
# guard is true.
TOOL = textwrap.dedent("""\
    import sys


    def sign(value):
        if value < 0:
            return -1
        return 0


    def twice(value):
        if value > 100:
            print("large")
            return 0
        return 2 * value


    class Reader:
        @staticmethod
        def read(items):
            for item in items:
                if item:
                    return item
            return None


    if __name__ == "__main__":
        sign(len(sys.argv))
        Reader().read([1])
    """)

UNRUN = [
    # function, text, a branch
    ("sign", "return -1", False),
    ("twice", "if value > 100:", False),
    ("twice", 'print("large")', False),
    ("twice", "return 0", False),
    ("twice", "return 2 * value", False),
    ("Reader.read", "if item: -> for item in items:", True),
    ("Reader.read", "return None", False),
    ("-", 'if __name__ == "__main__": -> (exit)', True),
]

# What a measured run's environment is without the measurement: the fixture
# is counted by a coverage of its own.
PLAIN = {name: value for name, value in os.environ.items() if name != "COVERAGE_PROCESS_START"}


def interpreter_has_coverage():
    return subprocess.run([python_coverage.INTERPRETER, "-c", "import coverage"], capture_output=True,
                          env=PLAIN).returncode == 0


def coverage(folder, *arguments, environment=None):
    subprocess.run([*python_coverage.coverage_command(*arguments)], cwd=folder, check=True, capture_output=True,
                   env=environment or PLAIN)


def entry(file, function, text, reason="why"):
    """An entry as the verdict sees it: a branch's text is TEXT -> TARGET."""
    return Exclusion(file, function, text, "-", reason, "list:1")


@unittest.skipUnless(interpreter_has_coverage(), f"{python_coverage.INTERPRETER} cannot import coverage "
                     "(python3-coverage, purpose scripts of scripts/packages.tsv)")
class VerdictTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temporary = tempfile.TemporaryDirectory()
        cls.root = Path(cls.temporary.name)
        (cls.root / "scripts").mkdir()
        (cls.root / "scripts" / "tool.py").write_text(TOOL)
        # A measured file that no run imports.
        (cls.root / "scripts" / "unused.py").write_text("VALUE = 1\n")
        coverage(cls.root, "run", "--branch", "scripts/tool.py")
        coverage(cls.root, "json", "-o", "report.json")
        cls.report = json.loads((cls.root / "report.json").read_text())

    @classmethod
    def tearDownClass(cls):
        cls.temporary.cleanup()

    def found(self):
        # A file outside the source folder is none of the measured ones.
        report = {"files": {**self.report["files"], "/elsewhere/tool.py": self.report["files"]["scripts/tool.py"]}}
        return python_coverage.unrun(report, self.root, python_coverage.measured_files(self.root))

    def test_names_each_unrun_line_and_branch_by_function_and_text(self):
        found, reported, pragmas = self.found()
        self.assertEqual([(item.function, item.text, item.branch) for item in found], UNRUN)
        self.assertTrue(all(item.file == "scripts/tool.py" for item in found))
        self.assertEqual((reported, pragmas), (["scripts/tool.py"], []))

    def test_verdict(self):
        tool, unused = "scripts/tool.py", "scripts/unused.py"
        complete = [entry(tool, "sign", "return -1"), entry(tool, "twice", "*"),
                    entry(tool, "Reader.read", "if item: -> for item in items:"),
                    entry(tool, "Reader.read", "return None"),
                    entry(tool, "-", 'if __name__ == "__main__": -> (exit)'), entry(unused, "*", "*")]
        cases = [
            # (what, exclusions, passed, unexcused (function, text), stale, missing files)
            ("every one named", complete, True, [], 0, []),
            ("a branch not named", [e for e in complete if e.function != "-"], False,
             [("-", 'if __name__ == "__main__": -> (exit)')], 0, []),
            ("the line's text in another function", complete[1:] + [entry(tool, "twice", "return -1")], False,
             [("sign", "return -1")], 1, []),
            ("an entry that names nothing", complete + [entry(tool, "sign", "return 0")], False, [], 1, []),
            ("a file in no report", complete[:-1], False, [], 0, [unused]),
            # A file that a run imports has its lines named one by one.
            ("a whole file, of one imported", [entry(tool, "*", "*"), entry(unused, "*", "*")], False,
             [(function, text) for function, text, _ in UNRUN], 1, []),
        ]
        found, reported, _ = self.found()
        files = python_coverage.measured_files(self.root)
        for what, exclusions, passed, unexcused, stale, missing in cases:
            with self.subTest(what):
                verdict = python_coverage.judge(found, exclusions, reported, files)
                self.assertEqual(verdict.passed, passed)
                self.assertEqual([(item.function, item.text) for item in verdict.unexcused], unexcused)
                self.assertEqual((len(verdict.stale), verdict.missing_files), (stale, missing))

    def test_command_prints_each_entry_ready_to_copy_and_decides(self):
        exclusions = self.root / "exclusions.tsv"
        cases = [
            # (list, status, a line it prints)
            ("# nothing named\n", FAILED, "    entry: scripts/tool.py\tsign\treturn -1\t-\tREASON"),
            ("# nothing named\n", FAILED, '    entry: scripts/tool.py\t-\tif __name__ == "__main__":\t(exit)\tREASON'),
            ("scripts/tool.py\tsign\treturn -1\t-\tr\nscripts/tool.py\ttwice\t*\t-\tr\n"
             "scripts/tool.py\tReader.read\t*\t-\tr\nscripts/tool.py\t-\t*\t-\tr\nscripts/unused.py\t*\t*\t-\tr\n",
             PASSED, "machinery coverage: passed"),
            # Each branch named by where it goes.
            ("scripts/tool.py\tsign\treturn -1\t-\tr\nscripts/tool.py\ttwice\t*\t-\tr\n"
             "scripts/tool.py\tReader.read\tif item:\tfor item in items:\tr\n"
             "scripts/tool.py\tReader.read\treturn None\t-\tr\n"
             'scripts/tool.py\t-\tif __name__ == "__main__":\t(exit)\tr\nscripts/unused.py\t*\t*\t-\tr\n',
             PASSED, "machinery coverage: passed"),
            ("scripts/unused.py\t*\t*\t-\tnever imported\nscripts/tool.py\tsign\treturn 0\t-\trun after all\n",
             FAILED, "exclusions.tsv:2: scripts/tool.py: [sign] return 0: names nothing that no test runs"),
            ("scripts/tool.py\tsign\treturn -1\t-\n", BROKEN, "not 5 tab-separated fields"),
        ]
        for text, status, printed in cases:
            with self.subTest(status=status):
                exclusions.write_text(text)
                out = io.StringIO()
                with redirect_stdout(out):
                    got = python_coverage.main(["judge", "--source", str(self.root), "--report",
                                                str(self.root / "report.json"), "--exclusions", str(exclusions)])
                self.assertEqual(got, status)
                self.assertIn(printed, out.getvalue())

    def test_a_pragma_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "tests").mkdir()
            (root / "tests" / "build_checks.py").write_text("if len([]) == 1:  # pragma: no cover\n    pass\n")
            coverage(root, "run", "--branch", "tests/build_checks.py")
            coverage(root, "json", "-o", "report.json")
            report = json.loads((root / "report.json").read_text())
            found, reported, pragmas = python_coverage.unrun(report, root, python_coverage.measured_files(root))
            verdict = python_coverage.judge(found, [], reported, ["tests/build_checks.py"], pragmas)
            self.assertEqual((verdict.passed, verdict.pragmas),
                             (False, ["tests/build_checks.py:1", "tests/build_checks.py:2"]))
            self.assertIn("  tests/build_checks.py:1: left out of the report by a pragma: name it in list instead",
                          python_coverage.describe(verdict, "list"))


@unittest.skipUnless(interpreter_has_coverage(), f"{python_coverage.INTERPRETER} cannot import coverage")
class MeasuredRunTest(unittest.TestCase):
    def test_a_program_started_by_name_is_counted(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            # The parent is started by name too, as ctest starts the checks.
            (root / "parent.py").write_text("import subprocess\nsubprocess.run(['python3', 'child.py'], check=True)\n")
            (root / "child.py").write_text("import sys\nif sys.argv:\n    print('child')\n")
            environment = python_coverage.measuring_environment(root / "measure", PLAIN)
            subprocess.run(["python3", "parent.py"], cwd=root, env=environment, check=True, capture_output=True)
            configuration = f"--rcfile={environment['COVERAGE_PROCESS_START']}"
            coverage(root, "combine", configuration)
            coverage(root, "json", configuration, "-o", "report.json")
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
