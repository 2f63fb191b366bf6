"""The scripts' command lines as the shell scripts and the stages call them:
each run as a program, its exit status by scripts/exit_statuses.py and what
it prints where the callers read it; and the usage errors, which end as
broken and say why."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import architectures
import binfmt
from exit_statuses import BROKEN, FAILED, PASSED

SCRIPTS = Path(__file__).resolve().parent.parent


def run(script, *arguments, cwd=None):
    return subprocess.run([sys.executable, "-B", str(SCRIPTS / script), *arguments], capture_output=True,
                          text=True, cwd=cwd, timeout=120)


class CommandLineTest(unittest.TestCase):
    def test_commands(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "old.gcda").write_bytes(b"")
            # A registration as the kernel prints it, of aarch64's pattern.
            registered = Path(folder) / "binfmt_misc"
            registered.mkdir()
            magic, mask = binfmt.binfmt_magic_and_mask(architectures.row_by_qemu(architectures.read_table(), "aarch64"))
            (registered / "qemu-aarch64").write_text(f"enabled\noffset 0\nmagic {magic.hex()}\nmask {mask.hex()}\n")
            cases = [
                # (script, arguments, status, printed on standard output or error)
                ("packages.py", ["packages", "scripts"], PASSED, "\ngroff-base\n"),
                ("packages.py", ["roots", "scripts"], PASSED, ""),
                ("packages.py", ["packages", "no-such-purpose"], BROKEN, "packages.py: "),
                ("packages.py", ["list"], BROKEN, "packages.py packages PURPOSE"),
                ("architectures.py", ["stages"], PASSED, "\nwine-test wine-test\n"),
                ("architectures.py", ["rows"], BROKEN, "architectures.py: unknown command: rows"),
                ("architectures.py", [], BROKEN, "stages"),
                ("binfmt.py", ["binfmt", "aarch64"], PASSED, "\\x7f\\x45\\x4c\\x46"),
                ("binfmt.py", ["registered", "aarch64", folder], 1, ""),
                ("binfmt.py", ["binfmt", "no-such-qemu"], BROKEN, "binfmt.py: no row"),
                ("binfmt.py", ["register"], BROKEN, "binfmt.py: unknown command: register"),
                ("binfmt.py", [], BROKEN, "binfmt"),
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
                ("binfmt.py", ["registered", "aarch64", str(registered)], PASSED, "qemu-aarch64\n"),
                # No kernel here runs IBM Z programs itself.
                ("binfmt.py", ["native", "s390x"], 1, ""),
            ]
            for script, arguments, status, printed in cases:
                with self.subTest(script=script, arguments=arguments):
                    result = run(script, *arguments, cwd=SCRIPTS.parent)
                    self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                    self.assertIn(printed, result.stdout + result.stderr)
            self.assertFalse((Path(folder) / "old.gcda").exists())


if __name__ == "__main__":
    unittest.main()
