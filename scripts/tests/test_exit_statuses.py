"""The one definition of the exit statuses, as each language reads it."""

import subprocess
import tempfile
import unittest
from pathlib import Path

import exit_statuses

ROOT = Path(__file__).resolve().parent.parent.parent
NAMES = " ".join(f"KESTRELMOOR3_{name}" for name in exit_statuses.NAMES)


class ExitStatusesTest(unittest.TestCase):
    def test_shell_python_and_cmake_read_the_same_statuses(self):
        python = [exit_statuses.PASSED, exit_statuses.FAILED, exit_statuses.SKIPPED, exit_statuses.BROKEN]
        self.assertEqual(len(set(python)), 4)
        # What a script gets from scripts/lib.sh, in a shell of its own.
        shell = subprocess.run(["bash", "-c", f'. scripts/lib.sh; bash -c \'for n in {NAMES}; do echo "${{!n}}"; done\''],
                               cwd=ROOT, capture_output=True, text=True, check=True).stdout.split()
        with tempfile.TemporaryDirectory() as folder:
            script = Path(folder) / "print.cmake"
            script.write_text(f"include({ROOT}/cmake/ExitStatuses.cmake)\n"
                              f"foreach(name {NAMES})\n  message(\"${{${{name}}}}\")\nendforeach()\n")
            # message() without a mode writes to standard error.
            cmake = subprocess.run(["cmake", "-P", str(script)], capture_output=True, text=True,
                                   check=True).stderr.split()
        self.assertEqual([int(status) for status in shell], python)
        self.assertEqual([int(status) for status in cmake], python)

    def test_a_definition_every_reader_would_not_read_alike_is_refused(self):
        good = "KESTRELMOOR3_PASSED=0\nKESTRELMOOR3_FAILED=1\nKESTRELMOOR3_SKIPPED=7\nKESTRELMOOR3_BROKEN=9\n"
        cases = [
            ("a name missing", good.replace("KESTRELMOOR3_BROKEN=9\n", ""), "does not define KESTRELMOOR3_BROKEN"),
            ("a name twice", good + "KESTRELMOOR3_SKIPPED=8\n", "KESTRELMOOR3_SKIPPED is defined twice"),
            ("blanks around =", good.replace("SKIPPED=7", "SKIPPED = 7"), ":3: not KESTRELMOOR3_NAME=STATUS"),
            ("an unknown name", good + "KESTRELMOOR3_FLAKY=5\n", ":5: not KESTRELMOOR3_NAME=STATUS"),
            ("beyond 255", good.replace("BROKEN=9", "BROKEN=300"), ":4: not KESTRELMOOR3_NAME=STATUS"),
            ("two names, one status", good.replace("BROKEN=9", "BROKEN=7"), "two statuses share a number"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "exit_statuses.env"
            path.write_text("# comment\n\n" + good)
            self.assertEqual(exit_statuses.read(path), {"PASSED": 0, "FAILED": 1, "SKIPPED": 7, "BROKEN": 9})
            for title, text, error in cases:
                with self.subTest(title):
                    path.write_text(text)
                    with self.assertRaisesRegex(exit_statuses.DefinitionError, error):
                        exit_statuses.read(path)


if __name__ == "__main__":
    unittest.main()
