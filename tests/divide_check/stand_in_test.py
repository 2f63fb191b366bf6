"""The divide check on stand_in.cpp, compiled by this build's own compiler and
read by its own objdump: the check must pass the stand-in and reject the
builds of it that make the same trials the slow way.

CTest gives the build's compiler (KESTRELMOOR3_CXX), its objdump
(KESTRELMOOR3_OBJDUMP), its processor (KESTRELMOOR3_PROCESSOR), whose row of
cmake/architectures.tsv says which bad builds it can make, and the suffix of
its executables (KESTRELMOOR3_EXECUTABLE_SUFFIX)."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, os.pardir, os.pardir, "scripts")
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, SCRIPTS)
from architectures import read_table  # noqa: E402  pylint: disable=wrong-import-position
from exit_statuses import FAILED, PASSED  # noqa: E402  pylint: disable=wrong-import-position

CXX = os.environ.get("KESTRELMOOR3_CXX", "g++")
OBJDUMP = os.environ.get("KESTRELMOOR3_OBJDUMP", "objdump")
PROCESSOR = os.environ.get("KESTRELMOOR3_PROCESSOR", os.uname().machine)
SUFFIX = os.environ.get("KESTRELMOOR3_EXECUTABLE_SUFFIX", "")


def cases(row):
    """(title, compiler flags, exit status, what the check's last line says)
    of every build of the stand-in that the row can make."""
    divide_arch = row["divide_arch"]
    good = [] if divide_arch == "-" else [f"-DSTAND_IN_DIVIDE_ARCH={divide_arch}"]
    holding = "search loop(s) with a hardware divide and no call"
    if row["routine"] != "-":
        holding += f", 1 calling only {row['routine']}"
    made = [("the stand-in", good, PASSED, holding),
            ("no search function", [*good, "-DSTAND_IN_NAMESPACE=elsewhere"], FAILED,
             "no kestrelmoor3::Run or search function")]
    if divide_arch == "-":
        # Where the row has a second loop, the trial function kept out of
        # line would be one copy, built for the baseline.
        made.append(("the search out of line", ["-DSTAND_IN_OUT_OF_LINE"], PASSED, holding))
    else:
        # Built for the baseline only: the routine's loop, no divide.
        made.append(("the baseline only", [], FAILED,
                     "no loop with a hardware divide instruction in the search"))
    if row["word_bits"] == "32":
        # A 64-bit remainder, which a 32-bit target leaves to a routine
        # (__moddi3, __aeabi_ldivmod).
        made.append(("a 64-bit trial", [*good, "-DSTAND_IN_TRIAL=long long"], FAILED,
                     "a library division routine is called: "))
    return made


class StandInTest(unittest.TestCase):

    def test_the_check_on_builds_of_the_stand_in(self):
        rows = [row for row in read_table() if row["processor"] == PROCESSOR]
        self.assertTrue(rows, f"no row for processor {PROCESSOR}")
        with tempfile.TemporaryDirectory() as folder:
            for title, flags, status, said in cases(rows[0]):
                with self.subTest(title):
                    executable = os.path.join(folder, title.replace(" ", "-") + SUFFIX)
                    subprocess.run([CXX, "-std=c++20", "-O2", *flags, "-o", executable,
                                    os.path.join(HERE, "stand_in.cpp")], check=True)
                    result = subprocess.run(
                        [sys.executable, os.path.join(SCRIPTS, "divide_check.py"), "--processor",
                         PROCESSOR, "--objdump", OBJDUMP, executable],
                        capture_output=True, text=True, check=False)
                    output = result.stdout + result.stderr
                    last = (output.strip().splitlines() or [""])[-1]
                    print(f"{title}: {last}")
                    self.assertEqual(status, result.returncode, output)
                    self.assertRegex(last, "^divide_check: " + ("PASS" if status == PASSED else "FAIL"))
                    self.assertIn(said, last, output)


if __name__ == "__main__":
    unittest.main()
