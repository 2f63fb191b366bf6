"""The scripts' command lines as the shell scripts and the stages call them:
each run as a program, its exit status by scripts/exit_statuses.py and what
it prints where the callers read it; and the usage errors, which end as
broken and say why."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from exit_statuses import BROKEN, FAILED, PASSED

SCRIPTS = Path(__file__).resolve().parent.parent


def run(script, *arguments, cwd=None):
    return subprocess.run([sys.executable, "-B", str(SCRIPTS / script), *arguments], capture_output=True,
                          text=True, cwd=cwd, timeout=120)


class CommandLineTest(unittest.TestCase):
    def test_commands(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "old.gcda").write_bytes(b"")
            cases = [
                # (script, arguments, status, printed on standard output or error)
                ("packages.py", ["packages", "scripts"], PASSED, "\ngroff-base\n"),
                ("packages.py", ["roots", "scripts"], PASSED, ""),
                ("packages.py", ["packages", "no-such-purpose"], BROKEN, "packages.py: "),
                ("packages.py", ["list"], BROKEN, "packages.py packages PURPOSE"),
                ("architectures.py", ["stages"], PASSED, "\nwine-test wine-test\n"),
                ("architectures.py", ["rows"], BROKEN, "architectures.py: unknown command: rows"),
                ("architectures.py", [], BROKEN, "stages"),
                ("builds.py", ["folder", "test"], PASSED, "build/test\n"),
                ("builds.py", ["folder", "no-such-preset"], BROKEN, "builds.py: "),
                ("builds.py", ["folder"], BROKEN, "builds.py folder CONFIGURE_PRESET"),
                ("gcov_report.py", ["zero", folder], PASSED, "removed 1 .gcda file(s)"),
                ("stage.py", [], BROKEN, "stage.py plan"),
                ("stage.py", ["run", "--skip-fails", "a"], BROKEN, "stage.py run"),
                ("python_coverage.py", ["stale", str(Path(folder) / "none.json")], BROKEN, "cannot read"),
                ("release_tools.py", [], BROKEN, "plan PRESETS TABLE WINDOWS_TABLE"),
                ("performance_report.py", [], 2, "usage: performance_report.py"),
                ("divide_check.py", ["--processor", "x86_64", "--objdump", "objdump", str(Path(folder) / "none")],
                 BROKEN, "divide_check: BROKEN: " + str(Path(folder) / "none") + " does not exist"),
                ("divide_check.py", ["--processor", "x86_64"], BROKEN, "the following arguments are required"),
            ]
            for script, arguments, status, printed in cases:
                with self.subTest(script=script, arguments=arguments):
                    result = run(script, *arguments, cwd=SCRIPTS.parent)
                    self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                    self.assertIn(printed, result.stdout + result.stderr)
            self.assertFalse((Path(folder) / "old.gcda").exists())


if __name__ == "__main__":
    unittest.main()
