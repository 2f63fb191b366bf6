"""The scripts' command lines as the shell scripts and the stages call them:
each run as a program, its exit status by cmake/exit_statuses.env and what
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
            same, other = Path(folder) / "same", Path(folder) / "other"
            same.write_text(f"{'0' * 64}  Kestrelmoor3_1.0_amd64.deb\n")
            other.write_text(f"{'1' * 64}  Kestrelmoor3_1.0_amd64.deb\n")
            malformed = Path(folder) / "malformed"
            malformed.write_text("0123  Kestrelmoor3_1.0_amd64.deb\n")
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
                ("release_tools.py", ["compare", str(same), str(same)], PASSED, ""),
                ("release_tools.py", ["compare", str(same), str(other)], FAILED, "Kestrelmoor3_1.0_amd64.deb"),
                ("release_tools.py", ["compare", str(same), str(malformed)], BROKEN, "not a SHA256SUMS line"),
                ("release_tools.py", ["compare", str(same)], BROKEN, "compare SUMS SUMS"),
                ("gcov_report.py", ["zero", folder], PASSED, "removed 1 .gcda file(s)"),
                ("stages.py", [], BROKEN, "usage: stages.py"),
                ("stages.py", ["--table", "scripts/stages.tsv", "--stage", "a", "true"], BROKEN,
                 "--table takes the names of stages or groups"),
                ("stages.py", ["--stage", "a", "true", "x", "y"], BROKEN, "--stage takes NAME COMMAND [TEST_PRESET]"),
                ("stages.py", ["--stage", "a", "cmake --workflow --preset no-such-preset"], BROKEN,
                 "stages.py: "),
                ("python_coverage.py", ["judge", "--source", folder, "--report", str(Path(folder) / "none.json"),
                                        "--exclusions", str(same)], BROKEN, "cannot read"),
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
