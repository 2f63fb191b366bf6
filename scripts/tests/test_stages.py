"""The stage runner: outcomes, reasons, skipped tests, and when a run passes."""

import io
import tempfile
import textwrap
import unittest
from pathlib import Path

import stages
from exit_statuses import BROKEN, SKIPPED

SCRIPTS = Path(__file__).resolve().parent.parent


def shell(script):
    return ["bash", "-c", script]


class RunStageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def run_stage(self, command, name="stage"):
        return stages.run_stage(name, command, self.folder.name, io.StringIO())

    def test_exit_status_gives_outcome_and_last_line_gives_reason(self):
        cases = [
            (shell("echo building; echo done"), "passed", ""),
            (shell("echo compiling; echo 'error: no such file' >&2; echo; exit 1"), "failed", "error: no such file"),
            (shell("exit 2"), "failed", "(exit status 2, and no output)"),
            (shell(f"echo 'x.sh: SKIPPED: no binfmt_misc here'; exit {SKIPPED}"), "skipped", "x.sh: SKIPPED: no binfmt_misc here"),
            (shell(f"echo 'x.sh: BROKEN: no such row' >&2; exit {BROKEN}"), "broken", "x.sh: BROKEN: no such row"),
            (shell("echo crashing; kill -SEGV $$"), "failed", "stage: killed by signal 11"),
            (["/nonexistent/check.sh"], "broken", "stage: cannot start /nonexistent/check.sh: No such file or directory"),
        ]
        for command, outcome, reason in cases:
            with self.subTest(command=command):
                result = self.run_stage(command)
                self.assertEqual((result.outcome, result.reason), (outcome, reason))

    def test_lib_sh_skip_and_broken_end_as_the_runner_reads_them(self):
        # One definition of the statuses: what lib.sh's helpers exit with is
        # what the runner calls skipped and broken.
        lib = SCRIPTS / "lib.sh"
        skipped = self.run_stage(shell(f". '{lib}'; skip no qemu-zeta-static"))
        broken = self.run_stage(shell(f". '{lib}'; broken no row for zeta"))
        self.assertEqual((skipped.outcome, skipped.reason), ("skipped", "bash: SKIPPED: no qemu-zeta-static"))
        self.assertEqual((broken.outcome, broken.reason), ("broken", "bash: BROKEN: no row for zeta"))

    def test_output_is_shown_and_kept_in_the_log(self):
        out = io.StringIO()
        stages.run_stage("unit", shell("echo first; echo second >&2"), self.folder.name, out)
        log = (Path(self.folder.name) / "unit.log").read_text()
        self.assertEqual(log, "first\nsecond\n")
        self.assertIn("first\nsecond\n", out.getvalue())

    def test_stage_gets_no_standard_input(self):
        result = self.run_stage(shell("read -r line && echo got input; exit 0"))
        self.assertNotIn("got input", Path(result.log).read_text())

    def test_a_part_skipped_inside_a_passed_stage_is_listed(self):
        result = self.run_stage(shell(
            "echo 'wine-slow: SKIPPED: no 32-bit code here'; "
            "echo 'cross-test: zeta: end-to-end tests SKIPPED: no binfmt_misc'; echo all done"))
        self.assertEqual(result.outcome, "passed")
        self.assertEqual([(t.name, t.reason) for t in result.skipped_tests],
                         [("part of wine-slow", "no 32-bit code here"),
                          ("part of cross-test", "zeta: end-to-end tests SKIPPED: no binfmt_misc")])


class SkippedTestsTest(unittest.TestCase):
    def test_ctest_list_with_reasons_from_the_build_folders_log_alone(self):
        with tempfile.TemporaryDirectory() as build:
            log = Path(build) / "Testing" / "Temporary" / "LastTest.log"
            log.parent.mkdir(parents=True)
            log.write_text(textwrap.dedent("""\
                Start testing: Dec 15 15:47 UTC
                ----------------------------------------------------------
                2/3 Testing: Banner.ShiftJis
                2/3 Test: Banner.ShiftJis
                Output:
                ----------------------------------------------------------
                [ RUN      ] Banner.ShiftJis
                tests/e2e/banner_test.cpp:88: Skipped
                the cross C library has no character-set conversion modules
                [  SKIPPED ] Banner.ShiftJis (0 ms)
                <end of output>
                Test time =   0.01 sec
                3/3 Testing: emulation_setup
                3/3 Test: emulation_setup
                Output:
                ----------------------------------------------------------
                registering
                no zeta emulation: binfmt_misc cannot be mounted here
                <end of output>
                """))
            # Verbose output of two tests run at once, interleaved: the line
            # after "Skipped" is another test's.
            output = textwrap.dedent(f"""\
                Test project {build}
                [ RUN      ] ShiftJis
                tests/e2e/banner_test.cpp:88: Skipped
                [ RUN      ] Run.Passes
                [  SKIPPED ] ShiftJis (0 ms)
                1/3 Test #1: Run.Passes .......   Passed    0.00 sec
                2/3 Test #2: Banner.ShiftJis ..***Skipped   0.00 sec
                3/3 Test #3: emulation_setup ..***Skipped   0.00 sec

                100% tests passed, 0 tests failed out of 3

                The following tests did not run:
                \t  2 - Banner.ShiftJis (Skipped)
                \t  3 - emulation_setup (Skipped)
                \t  4 - Old.Case (Disabled)
                """).splitlines()
            found = [(test.name, test.reason, test.sets_up_fixture) for test in
                     stages.skipped_tests(output, fixture_setups=lambda project: {"emulation_setup"})]
        self.assertEqual(found, [
            ("Banner.ShiftJis", "the cross C library has no character-set conversion modules", False),
            ("emulation_setup", "no zeta emulation: binfmt_misc cannot be mounted here", True),
            ("Old.Case", "disabled", False),
        ])

    def test_a_stage_whose_fixture_setup_skipped_is_skipped(self):
        ordinary = stages.SkippedTest("Banner.ShiftJis", "no conversion modules")
        setup = stages.SkippedTest("cross.emulation", "no binfmt_misc", sets_up_fixture=True)
        cases = [
            ("ordinary skips leave it passed", "passed", "", [ordinary], ("passed", "")),
            ("a skipped setup makes it skipped", "passed", "", [ordinary, setup],
             ("skipped", "cross.emulation, which the stage's tests need, skipped: no binfmt_misc")),
            ("a failure stays a failure", "failed", "why", [setup], ("failed", "why")),
        ]
        for name, outcome, reason, skipped, expected in cases:
            with self.subTest(name):
                self.assertEqual(stages.stage_outcome(outcome, reason, skipped), expected)

    def test_ctest_list_without_a_log_still_names_the_test(self):
        output = ["Test project /nonexistent/build", "The following tests did not run:",
                  "\t  7 - Wine.Setpriv (Skipped)"]
        [test] = stages.skipped_tests(output)
        self.assertEqual(test.name, "Wine.Setpriv")
        self.assertIn("no reason found", test.reason)

    def test_googletest_run_directly_and_under_ctest_verbose(self):
        output = textwrap.dedent("""\
            [ RUN      ] Console.Setpriv
            harness.cpp:12: Skipped
            setpriv cannot reach a program under Wine
            [  SKIPPED ] Console.Setpriv (1 ms)
            [ RUN      ] Console.Plain
            [       OK ] Console.Plain (1 ms)
            4: [ RUN      ] Clock.Far
            4: clock_test.cpp:40: Skipped
            4: 
            4: [  SKIPPED ] Clock.Far (0 ms)
            [  SKIPPED ] 2 tests, listed below:
            [  SKIPPED ] Console.Setpriv
            """).splitlines()
        found = [(test.name, test.reason) for test in stages.skipped_tests(output)]
        self.assertEqual(found, [("Console.Setpriv", "setpriv cannot reach a program under Wine"),
                                 ("Clock.Far", "(GoogleTest printed no reason)")])


def result(name, outcome):
    return stages.Result(name, ["true"], outcome, 0, 1.0, reason="" if outcome == "passed" else "why",
                         log="build/stages/" + name + ".log")


class VerdictTest(unittest.TestCase):
    def test_skip_policy(self):
        declared = {"KESTRELMOOR3_SKIPPABLE_STAGES": "wine-slow, linux-zeta"}
        cases = [
            ("skip outside CI is accepted", {}, [("a", "passed"), ("b", "skipped")], True),
            ("skip under CI fails", {"CI": "true"}, [("a", "passed"), ("b", "skipped")], False),
            ("declared skip under CI is accepted", {"CI": "true", **declared},
             [("a", "passed"), ("wine-slow", "skipped"), ("linux-zeta", "skipped")], True),
            ("only the declared stage may skip", {"CI": "true", **declared},
             [("linux-zeta", "skipped"), ("linux-eta", "skipped")], False),
            ("broken fails outside CI", {}, [("a", "broken")], False),
            ("broken fails even when declared", {"CI": "true", **declared}, [("linux-zeta", "broken")], False),
            ("failed fails", {}, [("a", "passed"), ("b", "failed")], False),
            ("CI other than true is not CI", {"CI": "false"}, [("b", "skipped")], True),
        ]
        for title, environment, outcomes, passes in cases:
            with self.subTest(title):
                passed, _ = stages.verdict([result(n, o) for n, o in outcomes], environment)
                self.assertEqual(passed, passes)

    def test_summary_says_why_the_run_failed_and_ends_with_the_count(self):
        results = [result("test", "passed"), result("packaging", "skipped"), result("asan", "broken")]
        passed, lines = stages.summary(results, {"CI": "true"})
        self.assertFalse(passed)
        self.assertIn("run failed: stage packaging skipped under CI=true and not declared in "
                      "KESTRELMOOR3_SKIPPABLE_STAGES", lines)
        self.assertIn("run failed: stage asan broken", lines)
        self.assertEqual(lines[-1], "stages: 1 passed, 1 failed, 1 skipped")


class MainTest(unittest.TestCase):
    """The whole runner, as scripts/test.sh calls it, with a stage forced to skip."""

    def run_main(self, environment):
        out = io.StringIO()
        with tempfile.TemporaryDirectory() as logs:
            status = stages.main(["--log-dir", logs,
                                  "--stage", "first", "true",
                                  "--stage", "emulated", f"bash -c 'echo \"no qemu here\"; exit {SKIPPED}'",
                                  "--stage", "last", "echo after"], environment, out)
        return status, out.getvalue().splitlines()

    def test_forced_skip_fails_under_ci_and_passes_when_declared(self):
        status, lines = self.run_main({"CI": "true"})
        self.assertEqual(status, 1)
        self.assertIn("run failed: stage emulated skipped under CI=true and not declared in "
                      "KESTRELMOOR3_SKIPPABLE_STAGES", lines)
        self.assertEqual(lines[-1], "stages: 2 passed, 0 failed, 1 skipped")

        status, lines = self.run_main({"CI": "true", "KESTRELMOOR3_SKIPPABLE_STAGES": "emulated"})
        self.assertEqual(status, 0)
        self.assertIn("stage emulated skipped: accepted, declared in KESTRELMOOR3_SKIPPABLE_STAGES", lines)
        self.assertIn("emulated  skipped    0:00  no qemu here", lines)
        self.assertEqual(lines[-1], "stages: 2 passed, 0 failed, 1 skipped")

    def test_only_runs_the_named_stages_and_the_ones_always_run(self):
        def arguments(logs, *only):
            listed = ["--log-dir", logs, "--always", "install", "--only", *only]
            for name in ("install", "a", "b", "c"):
                listed += ["--stage", name, f"echo ran {name}"]
            return listed

        out = io.StringIO()
        with tempfile.TemporaryDirectory() as logs:
            self.assertEqual(stages.main(arguments(logs, "c", "a"), {}, out), 0)
            self.assertEqual(stages.main(arguments(logs, "a", "d"), {}, io.StringIO()), BROKEN)
        ran = [line for line in out.getvalue().splitlines() if line.startswith("ran ")]
        self.assertEqual(ran, ["ran install", "ran a", "ran c"])

    def test_duplicate_stage_names_are_refused(self):
        status = stages.main(["--stage", "a", "true", "--stage", "a", "false"], {}, io.StringIO())
        self.assertEqual(status, BROKEN)


if __name__ == "__main__":
    unittest.main()
