"""The stage runner: outcomes, reasons, skipped tests, and when a run passes."""

import io
import json
import signal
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
        return stages.run_stage(stages.Stage(name, command), self.folder.name, io.StringIO())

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

    def test_lib_sh_helpers_end_as_the_runner_reads_them(self):
        # One definition of the statuses: what lib.sh's helpers exit with is
        # what the runner calls skipped, failed and broken.
        lib = SCRIPTS / "lib.sh"
        cases = [
            ("skip no qemu-zeta-static", ("skipped", "bash: SKIPPED: no qemu-zeta-static")),
            ("failed the banners differ", ("failed", "bash: FAILED: the banners differ")),
            ("broken no row for zeta", ("broken", "bash: BROKEN: no row for zeta")),
        ]
        for call, expected in cases:
            with self.subTest(call):
                result = self.run_stage(shell(f". '{lib}'; {call}; echo not reached"))
                self.assertEqual((result.outcome, result.reason), expected)

    def test_a_reason_is_cut_only_beyond_its_width(self):
        width = stages.REASON_WIDTH
        cases = [
            ("as long as the width: whole", "r" * width, "r" * width),
            ("one longer: cut, the width in all", "r" * (width + 1), "r" * (width - 3) + "..."),
        ]
        for title, line, reason in cases:
            with self.subTest(title):
                result = self.run_stage(shell(f"echo '{line}'; exit 1"))
                self.assertEqual(result.reason, reason)

    def test_output_is_shown_and_kept_in_the_log(self):
        out = io.StringIO()
        stages.run_stage(stages.Stage("unit", shell("echo first; echo second >&2")), self.folder.name, out)
        log = (Path(self.folder.name) / "unit.log").read_text()
        self.assertEqual(log, "first\nsecond\n")
        self.assertIn("first\nsecond\n", out.getvalue())

    def test_stage_gets_no_standard_input(self):
        result = self.run_stage(shell("read -r line && echo got input; exit 0"))
        self.assertNotIn("got input", Path(result.log).read_text())


class SkippedTestsTest(unittest.TestCase):
    def test_the_reason_of_a_skip_from_the_tests_output(self):
        cases = [
            ("x.cpp:3: Skipped\nsetpriv cannot reach it\n[  SKIPPED ] A.B (0 ms)\n", "setpriv cannot reach it"),
            ("x.cpp:3: Skipped\n\n[  SKIPPED ] A.B (0 ms)\n", "(GTEST_SKIP gave no reason)"),
            ("x.cpp:3: Skipped\n", "(GTEST_SKIP gave no reason)"),
            ("looking for it\nno frobnicator here\n\n", "no frobnicator here"),
            ("", "(the test printed no reason)"),
        ]
        for output, reason in cases:
            with self.subTest(output=output):
                self.assertEqual(stages.skip_reason(output), reason)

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


# A project with a test that passes, one that skips itself with a reason, two
# GoogleTest tests that skip themselves, with a message and without one
# (GTEST_SKIP, discovered as every GoogleTest test of the project is), a
# fixture's setup that skips (the
# emulator it would ready cannot be had: it leaves the reason in a file) and
# a test that needs it: CTest runs that test all the same, and it skips
# itself while the file is there, as the cross and Wine tests do. One test is
# disabled.
TINY_PROJECT = f"""\
cmake_minimum_required(VERSION 3.25)
project(tiny CXX)
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(gtest_skips gtest_skips.cpp)
target_link_libraries(gtest_skips PRIVATE GTest::gtest_main)
gtest_discover_tests(gtest_skips DISCOVERY_MODE PRE_TEST)
set(skip_file ${{CMAKE_BINARY_DIR}}/emulation-unavailable)
add_test(NAME passes COMMAND sh -c "echo all good")
add_test(NAME skips COMMAND sh -c "echo looking for it; echo 'no frobnicator here'; echo; exit {SKIPPED}")
add_test(NAME emulation COMMAND sh -c "echo 'no zeta emulation: binfmt_misc cannot be mounted here' | tee $0; exit {SKIPPED}"
         ${{skip_file}})
add_test(NAME emulated COMMAND sh -c "if [ -e $0 ]; then cat $0; exit {SKIPPED}; fi; echo ran" ${{skip_file}})
add_test(NAME old COMMAND sh -c "echo never")
set_tests_properties(skips emulation emulated PROPERTIES SKIP_RETURN_CODE {SKIPPED})
set_tests_properties(emulation PROPERTIES FIXTURES_SETUP emulator)
set_tests_properties(emulated PROPERTIES FIXTURES_REQUIRED emulator)
set_tests_properties(old PROPERTIES DISABLED ON)
"""

GTEST_SKIPS = """\
#include <gtest/gtest.h>
TEST(Console, Setpriv) { GTEST_SKIP() << "setpriv cannot reach a program under Wine"; }
TEST(Console, Bare) { GTEST_SKIP(); }
"""

TINY_PRESETS = {
    "version": 6,
    "configurePresets": [{"name": "tiny", "binaryDir": "${sourceDir}/build/${presetName}"}],
    "buildPresets": [{"name": "tiny", "configurePreset": "tiny"}],
    "testPresets": [
        {"name": "base", "hidden": True, "output": {"verbosity": "verbose", "outputJUnitFile": "Testing/junit.xml"}},
        {"name": "tiny", "inherits": "base", "configurePreset": "tiny", "execution": {"jobs": 2}},
        # What a script runs in the same build folder, into a file of its own.
        {"name": "passing", "inherits": "base", "configurePreset": "tiny",
         "output": {"outputJUnitFile": "Testing/passing.xml"}, "filter": {"include": {"name": "^passes$"}}},
    ],
    "workflowPresets": [{"name": "tiny", "steps": [{"type": "configure", "name": "tiny"},
                                                   {"type": "build", "name": "tiny"},
                                                   {"type": "test", "name": "tiny"}]}],
}


class CtestRunTest(unittest.TestCase):
    """A real ctest run, through a workflow preset as the stages run theirs."""

    def make_tiny(self, folder, project_text):
        project = Path(folder) / "tiny"
        project.mkdir()
        (project / "CMakeLists.txt").write_text(project_text)
        (project / "gtest_skips.cpp").write_text(GTEST_SKIPS)
        presets_file = project / "CMakePresets.json"
        presets_file.write_text(json.dumps(TINY_PRESETS))
        return project

    def run_in(self, project, name, command, test_preset=None):
        stage = stages.stage_of(name, f"bash -c \"cd '{project}' && exec {command}\"", test_preset,
                                project / "CMakePresets.json")
        return stages.run_stage(stage, project.parent / "logs", io.StringIO(), project / "CMakePresets.json")

    def run_tiny(self, folder, project_text):
        project = self.make_tiny(folder, project_text)
        # The workflow preset is named in the command, as the test command's stages name theirs.
        stage = stages.stage_of("tiny", "cmake --workflow --preset tiny", presets_file=project / "CMakePresets.json")
        self.assertEqual(stage.test_preset, "tiny")
        stage.command = shell(f"cd '{project}' && exec cmake --workflow --preset tiny")
        return stages.run_stage(stage, Path(folder) / "logs", io.StringIO(), project / "CMakePresets.json"), project

    def test_each_skipped_test_with_its_reason_and_a_skipped_setup_skips_the_stage(self):
        with tempfile.TemporaryDirectory() as folder:
            result, project = self.run_tiny(folder, TINY_PROJECT)
            emulation = "no zeta emulation: binfmt_misc cannot be mounted here"
            self.assertEqual(sorted((test.name, test.reason, test.sets_up_fixture) for test in result.skipped_tests),
                             sorted([("Console.Setpriv", "setpriv cannot reach a program under Wine", False),
                                     # GoogleTest's own closing line is no reason.
                                     ("Console.Bare", "(GTEST_SKIP gave no reason)", False),
                                     ("skips", "no frobnicator here", False), ("emulation", emulation, True),
                                     ("emulated", emulation, False), ("old", "disabled", False)]))
            self.assertEqual((result.outcome, result.reason),
                             ("skipped", f"emulation, which the stage's tests need, skipped: {emulation}"))
            self.assertEqual(result.notes, [])
            # Telling the fixture's setup apart left ctest's own log as the run wrote it.
            last_test_log = project / "build" / "tiny" / "Testing" / "Temporary" / "LastTest.log"
            self.assertIn("no frobnicator here", last_test_log.read_text())

            # A later script stage that runs ctest through a test preset of
            # its own reads that preset's file alone.
            script = self.run_in(project, "script", "ctest --preset passing", "passing")
            self.assertEqual((script.outcome, script.skipped_tests, script.notes), ("passed", [], []))
            # A later stage of the same test preset that stops before ctest
            # runs takes up nothing of the earlier run's file.
            stopped = self.run_in(project, "stopped", f"sh -c 'echo no compiler here; exit {SKIPPED}'", "tiny")
            self.assertEqual((stopped.outcome, stopped.reason, stopped.skipped_tests, stopped.notes),
                             ("skipped", "no compiler here", [], []))
            self.assertFalse((project / "build" / "tiny" / "Testing" / "junit.xml").exists())
            # One that passes without running it is said to have left none.
            silent = self.run_in(project, "silent", "true", "tiny")
            self.assertEqual((silent.outcome, silent.skipped_tests), ("passed", []))
            self.assertIn("test preset tiny left no JUnit file", silent.notes[0])

    def test_a_test_not_run_because_its_setup_failed_is_no_skip(self):
        failing_setup = textwrap.dedent("""\
            add_test(NAME server COMMAND sh -c "echo 'the server would not start'; exit 1")
            add_test(NAME client COMMAND sh -c "echo ran")
            set_tests_properties(server PROPERTIES FIXTURES_SETUP server)
            set_tests_properties(client PROPERTIES FIXTURES_REQUIRED server)
            """)
        with tempfile.TemporaryDirectory() as folder:
            result, _ = self.run_tiny(folder, TINY_PROJECT + failing_setup)
        self.assertEqual(result.outcome, "failed")
        self.assertNotIn("client", [test.name for test in result.skipped_tests])
        self.assertIn("skips", [test.name for test in result.skipped_tests])


class StageOfTest(unittest.TestCase):
    def test_a_stage_names_the_test_preset_it_runs(self):
        presets_file = Path(tempfile.mkdtemp()) / "CMakePresets.json"
        self.addCleanup(lambda: presets_file.unlink())
        presets_file.write_text(json.dumps({**TINY_PRESETS, "workflowPresets": TINY_PRESETS["workflowPresets"] + [
            {"name": "build-only", "steps": [{"type": "configure", "name": "tiny"}, {"type": "build", "name": "tiny"}]}]}))
        cases = [
            ("a workflow, its test step's preset", "cmake --workflow --preset tiny", None, "tiny"),
            ("--preset=NAME alike", "cmake --workflow --preset=tiny --fresh", None, "tiny"),
            ("a workflow with no test step", "cmake --workflow --preset build-only", None, None),
            ("a script, the preset given", "scripts/check.sh --quick", "passing", "passing"),
            ("a script that runs no ctest", "scripts/fuzz.sh", None, None),
            ("cmake --workflow naming no preset", "cmake --workflow --list-presets", None, None),
        ]
        for title, command, given, expected in cases:
            with self.subTest(title):
                self.assertEqual(stages.stage_of("s", command, given, presets_file).test_preset, expected)
        for command, given in (("cmake --workflow --preset tiny", "passing"), ("cmake --workflow --preset nope", None)):
            with self.subTest(command), self.assertRaises(ValueError):
                stages.stage_of("s", command, given, presets_file)


class UnreadableJUnitTest(unittest.TestCase):
    def test_a_junit_file_that_cannot_be_found_or_read_is_noted_and_the_stage_still_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            presets_file = Path(folder) / "CMakePresets.json"
            presets_file.write_text(json.dumps({**TINY_PRESETS, "testPresets": TINY_PRESETS["testPresets"] + [
                {"name": "plain", "configurePreset": "tiny"}]}))
            junit = Path(folder) / "build" / "tiny" / "Testing" / "passing.xml"
            cases = [
                ("a preset not in the file", "nope", "true", "cannot tell where test preset nope writes"),
                ("a preset that has ctest write none", "plain", "true", "has ctest write no JUnit file"),
                ("a file that is not XML", "passing", f"bash -c \"echo '<testsuite' > '{junit}'\"",
                 "cannot read ctest's JUnit file"),
            ]
            junit.parent.mkdir(parents=True)
            for title, preset, command, note in cases:
                with self.subTest(title):
                    result = stages.run_stage(stages.Stage("s", stages.shlex.split(command), preset), folder,
                                              io.StringIO(), presets_file)
                    self.assertEqual(result.outcome, "passed")
                    self.assertEqual(len(result.notes), 1, result.notes)
                    self.assertIn(note, result.notes[0])

    def test_ctest_that_cannot_list_the_fixtures_is_noted(self):
        with tempfile.TemporaryDirectory() as folder:
            junit = Path(folder) / "junit.xml"
            junit.write_text('<testsuite><testcase name="t" status="notrun">'
                             '<skipped message="SKIP_RETURN_CODE=77"/><system-out>why</system-out>'
                             '</testcase></testsuite>')
            skipped, notes = stages.ctest_skipped_tests(stages.presets.JUnitOutput(str(junit), folder),
                                                        fixture_setups=lambda build_folder: None)
            self.assertEqual(skipped, [stages.SkippedTest("t", "why")])
            self.assertIn("a skipped fixture setup is not told apart", notes[0])
            # ctest itself, asked of a folder with no tests: no listing, no log to put back.
            self.assertIsNone(stages.ctest_fixture_setups(Path(folder) / "no-such-build"))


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
            ("CI=True is CI", {"CI": "True"}, [("b", "skipped")], False),
            ("CI=TRUE is CI", {"CI": "TRUE"}, [("b", "skipped")], False),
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

    def test_the_table_chooses_the_stages_and_what_the_install_stage_installs(self):
        table = stages.parse_stage_table(textwrap.dedent("""\
            # stage\tpurpose\tgroup\truns\tcommand
            install\t-\t-\talways\tlib.sh ensure_needs {purposes}
            unit\tunit\t-\tdefault\tcmake --workflow --preset unit
            PLATFORMS\t-\t-\tdefault\t-
            asan\tasan\thardening\tdefault\tcmake --workflow --preset asan
            fuzz\tfuzz\thardening\tdefault\tfuzz.sh
            packaging\tunit\t-\tdefault\tcheck-packaging.sh\tpackaging
            slow\tslow\t-\ton-request\tslow.sh
            """), [("windows-pe32", "windows"), ("linux-wide", "linux-cross")])
        cases = [
            ("every default stage", [],
             ["install", "unit", "windows-pe32", "linux-wide", "asan", "fuzz", "packaging"],
             "lib.sh ensure_needs unit windows linux-cross asan fuzz"),
            ("a stage named", ["fuzz"], ["install", "fuzz"], "lib.sh ensure_needs fuzz"),
            ("a group", ["hardening"], ["install", "asan", "fuzz"], "lib.sh ensure_needs asan fuzz"),
            ("a stage on request", ["slow", "linux-wide"], ["install", "linux-wide", "slow"],
             "lib.sh ensure_needs linux-cross slow"),
            ("the install stage alone", ["install"], ["install"],
             "lib.sh ensure_needs unit windows linux-cross asan fuzz"),
        ]
        for title, named, names, install in cases:
            with self.subTest(title):
                chosen = stages.chosen_stages(table, named)
                self.assertEqual([name for name, _, _ in chosen], names)
                self.assertEqual(chosen[0][1], install)
        self.assertIn(("packaging", "check-packaging.sh", "packaging"), stages.chosen_stages(table, []))
        self.assertIn(("linux-wide", "cmake --workflow --preset linux-wide", None), stages.chosen_stages(table, []))
        with self.assertRaisesRegex(ValueError, "no such stage or group: hardenning"):
            stages.chosen_stages(table, ["hardenning"])

    def test_a_table_line_it_cannot_read_is_an_error(self):
        for line, message in [("unit\tunit\tdefault\tcmake", ":2: not STAGE"),
                              ("unit\tunit\t-\tnightly\tcmake", ":2: runs is one of")]:
            with self.subTest(line), self.assertRaisesRegex(ValueError, message):
                stages.parse_stage_table(f"# comment\n{line}\n", [], "stages.tsv")

    def test_the_real_table_runs_through_main(self):
        out = io.StringIO()
        with tempfile.TemporaryDirectory() as logs:
            status = stages.main(["--log-dir", logs, "--table", str(SCRIPTS / "stages.tsv"), "no-such-stage"], {}, out)
        self.assertEqual(status, BROKEN)

    def test_a_table_runs_through_main(self):
        with tempfile.TemporaryDirectory() as folder:
            table = Path(folder) / "stages.tsv"
            table.write_text("install\t-\t-\talways\techo installing {purposes}\n"
                             "unit\tunit\t-\tdefault\techo unit tests\n"
                             "slow\tslow\t-\ton-request\techo slow\n")
            out = io.StringIO()
            self.assertEqual(stages.main(["--log-dir", folder, "--table", str(table)], {}, out), 0)
        lines = out.getvalue().splitlines()
        self.assertIn("installing unit", lines)
        self.assertIn("unit tests", lines)
        self.assertNotIn("==== stage slow: echo slow", lines)

    def test_an_interrupt_ends_the_run_and_it_fails(self):
        # Ctrl-C reaches the runner while a stage runs: the stage is ended,
        # the rest do not run, and the summary says so. Python's own handler
        # raises KeyboardInterrupt, as in a terminal; a test run started in
        # the background inherits SIGINT ignored.
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        self.addCleanup(signal.signal, signal.SIGINT, previous)
        out = io.StringIO()
        with tempfile.TemporaryDirectory() as logs:
            status = stages.main(["--log-dir", logs,
                                  "--stage", "first", "bash -c 'sleep 0.5; kill -INT $PPID; sleep 30'",
                                  "--stage", "second", "echo never"], {}, out)
        lines = out.getvalue().splitlines()
        self.assertEqual(status, 1)
        self.assertIn("run interrupted: the stages after the last one listed did not run", lines)
        self.assertNotIn("never", lines)
        self.assertEqual(lines[-1], "stages: 0 passed, 0 failed, 0 skipped")

    def test_duplicate_stage_names_are_refused(self):
        status = stages.main(["--stage", "a", "true", "--stage", "a", "false"], {}, io.StringIO())
        self.assertEqual(status, BROKEN)


if __name__ == "__main__":
    unittest.main()
