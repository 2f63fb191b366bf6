"""The stages of the test command (tests/stages/CMakeLists.txt) as ctest
lists them, and scripts/stage.py against real ctest runs."""

import io
import json
import os
import signal
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

import python_coverage
import stage
from exit_statuses import BROKEN, FAILED, PASSED, SKIPPED

ROOT = Path(__file__).resolve().parent.parent.parent


def configured_stages(environment=None):
    """[(name, labels, properties)] of the real stage list, configured in a
    folder of the test's own with that CI and KESTRELMOOR3_SKIPPABLE_STAGES."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("CI", "KESTRELMOOR3_SKIPPABLE_STAGES")}
    env.update(environment or {})
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["cmake", "-S", ROOT / "tests" / "stages", "-B", folder], env=env, check=True,
                       capture_output=True, timeout=120)
        listing = subprocess.run(["ctest", "--test-dir", folder, "--show-only=json-v1"], check=True,
                                 capture_output=True, text=True, timeout=120).stdout
    tests = json.loads(listing)["tests"]
    return [(name, labels, {prop["name"]: prop["value"] for prop in test.get("properties", [])} | {
        "command": test["command"]}) for (name, labels), test in zip(stage.stage_list(listing), tests)]


class StageListTest(unittest.TestCase):
    def test_the_stages_as_ctest_lists_them(self):
        stages = configured_stages()
        names = [name for name, _, _ in stages]
        self.assertEqual((names[0], names[-1]), ("install", "summary"))
        self.assertLess(names.index("scripts"), names.index("windows-x86_64"))
        self.assertLess(names.index("linux-aarch64"), names.index("coverage"))
        by_name = {name: (labels, properties) for name, labels, properties in stages}
        # A platform stage, with its purpose, runs its workflow preset.
        labels, properties = by_name["wine-test-i686"]
        self.assertEqual(labels, ["default", "purpose=wine-test-i686", "wine-test-i686"])
        self.assertEqual(properties["command"][-4:], ["cmake", "--workflow", "--preset", "wine-test-i686"])
        self.assertEqual(properties["SKIP_RETURN_CODE"], 77)
        self.assertEqual(by_name["install"][1]["FIXTURES_SETUP"], ["stages"])
        self.assertEqual(by_name["summary"][1]["FIXTURES_CLEANUP"], ["stages"])
        for name, labels, properties in stages[1:-1]:
            with self.subTest(name):
                self.assertEqual(properties["FIXTURES_REQUIRED"], ["stages"])
                self.assertTrue(properties["RUN_SERIAL"])
                self.assertIn(name, labels)
        # What the machinery's coverage measures is the scripts stage.
        self.assertEqual(by_name["scripts"][1]["command"][-len(python_coverage.SCRIPTS_STAGE_COMMAND):],
                         python_coverage.SCRIPTS_STAGE_COMMAND)
        self.assertEqual(by_name["scripts"][1]["command"][1:5], ["-B", "scripts/stage.py", "run", "scripts"])

    def test_a_skip_fails_under_ci_unless_the_stage_is_named(self):
        stages = configured_stages({"CI": "true", "KESTRELMOOR3_SKIPPABLE_STAGES": "wine-test-i686, linux-riscv64"})
        by_name = {name: properties for name, _, properties in stages}
        for name, skippable in (("scripts", False), ("wine-test-i686", True), ("linux-riscv64", True)):
            with self.subTest(name):
                self.assertEqual("SKIP_RETURN_CODE" in by_name[name], skippable)
                self.assertEqual("--skip-fails" in by_name[name]["command"], not skippable)

    def test_plans(self):
        stages = [(name, labels) for name, labels, _ in configured_stages()]
        every_default = stage.plan(stages, [])[1].split()
        self.assertIn("wine-test-i686", every_default)
        self.assertNotIn("fresh-debian-stages", stage.plan(stages, [])[0])
        cases = [
            # (named, label regex, purposes)
            (["hardening"], "^(hardening)$", "asan fuzz clang-tidy valgrind"),
            (["install", "scripts"], "^(install|scripts)$", "scripts"),
            (["test", "valgrind", "asan"], "^(test|valgrind|asan)$", "test asan valgrind"),
            (["fresh-debian-stages"], "^(fresh-debian-stages)$", "fresh-debian"),
        ]
        for named, regex, purposes in cases:
            with self.subTest(named):
                self.assertEqual(stage.plan(stages, named), (regex, purposes))
        self.assertEqual(stage.plan(stages, ["install"])[1].split(), every_default)
        self.assertEqual(stage.plan([("a.b", ["a.b", "default"])], ["a.b"])[0], r"^(a\.b)$")
        with self.assertRaisesRegex(ValueError, "no such stage or group: default nosuch"):
            stage.plan(stages, ["test", "nosuch", "default"])


class SkipReasonTest(unittest.TestCase):
    def test_the_reason_a_skipped_test_gave(self):
        cases = [
            # (output, reason)
            ("[ RUN      ] A.B\nx.cpp:3: Skipped\n\nneeds root\n[  SKIPPED ] A.B\n", "needs root"),
            ("[ RUN      ] A.B\nx.cpp:3: Skipped\n\n[  SKIPPED ] A.B\n", "(GTEST_SKIP gave no reason)"),
            ("x.cpp:3: Skipped\n", "(GTEST_SKIP gave no reason)"),
            ("preparing\nx: SKIPPED: no qemu\n\n", "x: SKIPPED: no qemu"),
            ("", "(the test printed no reason)"),
        ]
        for output, reason in cases:
            with self.subTest(output):
                self.assertEqual(stage.skip_reason(output), reason)


# A project whose tests end each way a check may, as a stage's ctest run
# records them.
INNER = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(inner NONE)
    enable_testing()
    add_test(NAME passes COMMAND sh -c "echo fine")
    add_test(NAME skips COMMAND sh -c "echo preparing; echo 'skips.sh: SKIPPED: no emulator here'; exit 77")
    set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME gtest_skips COMMAND sh -c "printf '[ RUN      ] A.B\\\\nx.cpp:3: Skipped\\\\nneeds root\\\\n\\\\n[  SKIPPED ] A.B\\\\n'")
    set_tests_properties(gtest_skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
    add_test(NAME off COMMAND true)
    set_tests_properties(off PROPERTIES DISABLED ON)
    add_test(NAME breaks COMMAND sh -c "echo 'breaks.sh: BROKEN: no objdump'; echo after; exit 99")
    add_test(NAME fails COMMAND sh -c "echo 'a plain failure'; exit 1")
    """)


class StageRunTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = Path(folder.name)
        (self.root / "inner").mkdir()
        (self.root / "inner" / "CMakeLists.txt").write_text(INNER)
        subprocess.run(["cmake", "-S", "inner", "-B", "build/inner"], cwd=self.root, check=True,
                       capture_output=True, timeout=120)

    def run_stage(self, name, command, skip_fails=False):
        shown = io.StringIO()
        status = stage.run(name, command, skip_fails, self.root, shown)
        result = json.loads((self.root / stage.RESULTS / f"{name}.json").read_text())
        self.assertEqual((self.root / stage.STAGES / f"{name}.log").read_text(), shown.getvalue())
        return status, result

    def test_what_a_ctest_run_records_is_read_from_its_junit_file(self):
        ctest = ["ctest", "--test-dir", "build/inner", "--output-junit", "Testing/junit.xml"]
        status, result = self.run_stage("inner", ctest + ["-E", "^(breaks|fails)$"])
        self.assertEqual((status, result["outcome"], result["reason"]), (PASSED, "passed", ""))
        self.assertEqual(result["skipped"], [["skips", "skips.sh: SKIPPED: no emulator here"],
                                             ["gtest_skips", "needs root"], ["off", "disabled"]])
        self.assertEqual(result["broken"], [])
        status, result = self.run_stage("inner", ctest)
        self.assertEqual((status, result["outcome"]), (8, "failed"))
        self.assertEqual(result["broken"], [["breaks", "breaks.sh: BROKEN: no objdump"]])
        # A JUnit file from before the stage is not the stage's.
        os.utime(self.root / "build" / "inner" / "Testing" / "junit.xml", (0, 0))
        status, result = self.run_stage("later", ["true"])
        self.assertEqual((status, result["skipped"], result["broken"]), (PASSED, [], []))
        lines = stage.summary([json.loads(path.read_text()) for path in (self.root / stage.RESULTS).glob("*.json")])
        self.assertIn("  inner: breaks: breaks.sh: BROKEN: no objdump", lines)
        self.assertIn("  inner: gtest_skips: needs root", lines)
        # The failed stage's output and reason end the closing lines.
        self.assertIn("  The following tests FAILED:", lines[lines.index("the end of build/stages/inner.log:"):])
        self.assertEqual(lines[-2], "stages that did not pass:")
        self.assertTrue(lines[-1].startswith("  inner: failed: "), lines[-1])
        # A run in which every stage passed ends with where the logs are.
        passed = json.loads((self.root / stage.RESULTS / "later.json").read_text())
        self.assertTrue(stage.summary([passed])[-1].startswith("each stage's log: "))

    def test_how_a_stage_ends(self):
        skip_file = self.root / "build" / "linux-arm" / "tests" / "emulation-unavailable"
        skip_file.parent.mkdir(parents=True)
        skip_file.write_text("stale: from an earlier run\n")
        os.utime(skip_file, (0, 0))
        write_skip = f"echo 'qemu-arm cannot be registered here' > {skip_file.relative_to(self.root)}"
        cases = [
            # (command, skip_fails, status, outcome, reason)
            (["sh", "-c", "echo done"], False, PASSED, "passed", ""),
            (["sh", "-c", "echo 'x: SKIPPED: no root'; exit 77"], True, SKIPPED, "skipped", "x: SKIPPED: no root"),
            (["sh", "-c", "echo 'x: BROKEN: called wrongly' >&2; exit 99"], False, BROKEN, "broken",
             "x: BROKEN: called wrongly"),
            (["sh", "-c", "exit 3"], False, 3, "failed", "(exit status 3, and no output)"),
            (["sh", "-c", "kill -TERM $$"], False, FAILED, "failed", "s: FAILED: killed by signal 15"),
            (["no-such-program"], False, BROKEN, "broken", "s: BROKEN: cannot start no-such-program: "),
            # The emulation fixture skipped, the stage's tests with it.
            (["sh", "-c", write_skip], False, SKIPPED, "skipped",
             f"s: SKIPPED: a fixture of its tests skipped ({skip_file.relative_to(self.root)}): "
             "qemu-arm cannot be registered here"),
            (["sh", "-c", write_skip + "; exit 1"], False, 1, "failed", "(exit status 1, and no output)"),
        ]
        for command, skip_fails, status, outcome, reason in cases:
            with self.subTest(command):
                found, result = self.run_stage("s", command, skip_fails)
                self.assertEqual((found, result["outcome"]), (status, outcome))
                self.assertTrue(result["reason"].startswith(reason), result["reason"])
                self.assertEqual(result["skip_fails"], skip_fails)
        lines = stage.summary([{**result, "outcome": "skipped", "skip_fails": True}])
        fails_the_run = "(under CI=true, and not named in KESTRELMOOR3_SKIPPABLE_STAGES: fails the run)"
        self.assertIn(fails_the_run, lines[3])
        self.assertTrue(lines[-1].startswith("  s: skipped: ") and lines[-1].endswith(fails_the_run), lines[-1])

    def test_an_interrupt_fails_the_stage_without_a_traceback(self):
        # A run started in the background inherits SIGINT ignored.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.addCleanup(signal.signal, signal.SIGINT, previous)
        status, result = self.run_stage("s", ["sh", "-c", "echo started; sleep 0.2; kill -INT $PPID; sleep 0.2"])
        self.assertEqual((status, result["outcome"], result["reason"]), (FAILED, "failed", "s: FAILED: interrupted"))

    def test_the_command_line(self):
        # A JUnit file that a stage's ctest left half written, and a reason
        # too long for one line of the summary.
        junit = self.root / "build" / "inner" / "Testing" / "cut.xml"
        long_line = "x: FAILED: " + "y" * 300
        status = stage.main(["run", "cut", "sh", "-c", f"mkdir -p {junit.parent}; echo '<testsuite' > {junit}; "
                             f"echo {long_line}; exit 1"], self.root, out=io.StringIO())
        self.assertEqual(status, FAILED)
        listing = json.dumps({"tests": [{"name": "a", "properties": [{"name": "LABELS", "value": ["a", "default",
                                                                                                     "purpose=p"]}]}]})
        cases = [
            # (arguments, status, printed)
            (["plan"], PASSED, "^default$\np\n"),
            (["plan", "b"], BROKEN, ""),
            (["summary"], PASSED, "cut    failed"),
            (["summary", "extra"], BROKEN, ""),
        ]
        for arguments, status, printed in cases:
            with self.subTest(arguments):
                shown = io.StringIO()
                self.assertEqual(stage.main(arguments, self.root, io.StringIO(listing), shown), status)
                self.assertIn(printed, shown.getvalue())
        lines = stage.summary([json.loads((self.root / stage.RESULTS / "cut.json").read_text())])
        self.assertIn("JUnit files that could not be read:", lines)
        self.assertTrue(lines[3].endswith("y" * 10 + "..."), lines[3])
        self.assertLess(len(lines[3]), 230)


if __name__ == "__main__":
    unittest.main()
