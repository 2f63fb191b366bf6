"""The coverage verdict, against gcovr's real JSON report of a small program
built with g++ --coverage and run here."""

import io
import json
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from contextlib import redirect_stdout
from pathlib import Path

import gcov_report
from exit_statuses import FAILED, PASSED, SKIPPED

# Two functions end in the same text; only Sign's is run. Twice ends in a
# line no run reaches. Sign takes one side of its test only, and so does
# main's last line.
PROGRAM = textwrap.dedent("""\
    #include <cstdio>

    int Sign(int value) {
      if (value < 0) return -1;
      return 0;
    }

    int Twice(int value) {
      if (value > 100) {
        std::puts("large");
        return 0;
      }
      return 2 * value;
    }

    int main(int argc, char**) {
      std::printf("%d\\n", Sign(argc));
      return argc > 5 ? Twice(argc) : 0;
    }
    """)


def write_exclusions(folder, rows):
    path = Path(folder) / "exclusions.tsv"
    path.write_text("# file\tfunction\tline\tbranch\treason\n" + "".join("\t".join(row) + "\n" for row in rows))
    return path


def line_rows(lines):
    """An entry for each uncovered line."""
    return [(line.file, line.function, line.text, "-", "a reason") for line in lines]


def counted_run(folder, sources, program):
    """(source, build, report): `sources` ({name: text}) written into
    FOLDER/source/src/, the first compiled by g++ with counts into
    FOLDER/build/PROGRAM, run once, and gcovr's report of that run."""
    source = Path(folder) / "source"
    (source / "src").mkdir(parents=True)
    for name, text in sources.items():
        (source / "src" / name).write_text(text)
    build = Path(folder) / "build"
    build.mkdir()
    subprocess.run(["g++", "--coverage", "-O0", "-o", program, str(source / "src" / next(iter(sources)))],
                   cwd=build, check=True)
    subprocess.run([f"./{program}"], cwd=build, check=True, capture_output=True)
    report_file = gcov_report.gcovr_json(source, build, "gcov", Path(folder) / "report.json")
    return source, build, json.loads(report_file.read_text())


@unittest.skipUnless(shutil.which("gcovr") and shutil.which("g++"), "needs gcovr and g++ (the install stage)")
class RealReportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.source, cls.build, cls.report = counted_run(
            cls.folder.name, {"program.cpp": PROGRAM, "unbuilt.cpp": "int Unbuilt() { return 1; }\n"}, "program")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_lists_each_line_no_run_reached_with_its_function_and_text(self):
        lines, _ = gcov_report.uncovered(self.report, self.source)
        self.assertEqual([(line.file, line.number, line.function, line.text) for line in lines], [
            ("src/program.cpp", 8, "Twice", "int Twice(int value) {"),
            ("src/program.cpp", 9, "Twice", "if (value > 100) {"),
            ("src/program.cpp", 10, "Twice", 'std::puts("large");'),
            ("src/program.cpp", 11, "Twice", "return 0;"),
            ("src/program.cpp", 13, "Twice", "return 2 * value;"),
        ])

    def test_lists_each_branch_not_taken_on_a_line_that_ran(self):
        _, branches = gcov_report.uncovered(self.report, self.source)
        # Sign's test was false, main's argc > 5 too: one side of each
        # untaken. Twice's test never ran: its line is judged, not its
        # branches.
        self.assertEqual([(branch.number, branch.function, branch.branch, branch.of) for branch in branches],
                         [(4, "Sign", 0, 2), (18, "main", 0, 2)])

    def test_verdict_against_the_exclusion_list(self):
        lines, _ = gcov_report.uncovered(self.report, self.source)
        sources = ["src/program.cpp", "src/unbuilt.cpp"]
        reported = [entry["file"] for entry in self.report["files"]]
        every_line = line_rows(lines)
        whole_file = ("src/unbuilt.cpp", "*", "*", "-", "built for another system")
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("every line and the unbuilt file named", every_line + [whole_file], True, 0, 0, 0),
                ("one line left out", every_line[1:] + [whole_file], False, 1, 0, 0),
                ("the unbuilt file left out", every_line, False, 0, 0, 1),
                # Sign's "return 0;" ran: an entry for it, in the other
                # function's text, names nothing.
                ("an entry for a line that runs", every_line + [whole_file, ("src/program.cpp", "Sign", "return 0;", "-", "r")],
                 False, 0, 1, 0),
                ("an entry in the wrong function", [row for row in every_line if row[2] != "return 0;"]
                 + [whole_file, ("src/program.cpp", "Sign", "return 0;", "-", "r")], False, 1, 1, 0),
                ("a whole function", [("src/program.cpp", "Twice", "*", "-", "never called"), whole_file], True, 0, 0, 0),
                ("a whole function that runs", [("src/program.cpp", "Sign", "*", "-", "r")] + every_line + [whole_file],
                 False, 0, 1, 0),
                # Only a whole-file entry excuses a file no build compiles.
                ("a function of the unbuilt file", every_line + [("src/unbuilt.cpp", "Unbuilt", "*", "-", "r")],
                 False, 0, 1, 1),
            ]
            for name, rows, passed, unexcused, stale, missing in cases:
                with self.subTest(name):
                    exclusions = gcov_report.read_exclusions(write_exclusions(folder, rows))
                    verdict = gcov_report.judge(lines, exclusions, reported, sources)
                    self.assertEqual((verdict.passed, len(verdict.unexcused), len(verdict.stale),
                                      len(verdict.missing_files)), (passed, unexcused, stale, missing))

    def test_report_command_writes_html_and_fails_on_an_unnamed_line_or_branch(self):
        lines, branches = gcov_report.uncovered(self.report, self.source)
        line_entries = line_rows(lines) + [("src/unbuilt.cpp", "*", "*", "-", "built for another system")]
        branch_entries = [(branch.file, branch.function, branch.text, str(branch.branch), "a reason")
                          for branch in branches]
        cases = [
            (line_entries + branch_entries, PASSED, "coverage: passed"),
            (line_entries[1:] + branch_entries, FAILED, "coverage: FAILED: 1 line(s)"),
            (line_entries[:-1] + branch_entries, FAILED,
             "src/unbuilt.cpp: NOT EXCLUDED: in no build's report (no build here compiles it)"),
            # Entries that name nothing, each said with what it names.
            (line_entries + branch_entries + [("src/program.cpp", "Sign", "no such line;", "-", "r")], FAILED,
             "[Sign] no such line;: line: names no line that no test runs: remove it"),
            (line_entries + branch_entries + [("src/program.cpp", "Sign", "if (value < 0) return -1;", "1", "r")],
             FAILED, "[Sign] if (value < 0) return -1;: branch 1: names no branch that no test takes: remove it"),
            # An entry that names several lines gives its reason once, then points to its first line.
            ([row for row in line_entries if row[1] != "Twice"] + [("src/program.cpp", "Twice", "*", "-", "r")]
             + branch_entries, PASSED, "return 2 * value;  [Twice] excluded: as line 8"),
            (line_entries + branch_entries[1:], FAILED, "coverage: FAILED: 1 branch(es)"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for rows, status, message in cases:
                with self.subTest(message):
                    exclusions = write_exclusions(folder, rows)
                    out = io.StringIO()
                    with redirect_stdout(out):
                        result = gcov_report.main(["report", "--source", str(self.source), "--exclusions",
                                                   str(exclusions), "--output", str(Path(folder) / "report"),
                                                   str(self.build)])
                    self.assertEqual(result, status, out.getvalue())
                    self.assertIn(message, out.getvalue())
                    self.assertTrue((Path(folder) / "report" / "index.html").is_file())
            # The branch left out is printed with its key, ready to copy.
            self.assertIn("src/program.cpp:4: branch 0 (of 2): if (value < 0) return -1;  [Sign] NOT EXCLUDED",
                          out.getvalue())

    def test_counts_behind_a_link_out_of_the_build_folder_are_not_read(self):
        # As a Wine prefix's drive link in the build folder leads to the
        # other build's counts: here another build of the same source, run
        # with more arguments, whose counts would be added to this build's.
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["g++", "--coverage", "-O0", "-o", "other", str(self.source / "src" / "program.cpp")],
                           cwd=folder, check=True)
            subprocess.run(["./other", *"abcdef"], cwd=folder, capture_output=True)  # exits 2 * argc
            link = self.build / "drive"
            link.symlink_to(folder, target_is_directory=True)
            try:
                report_file = gcov_report.gcovr_json(self.source, self.build, "gcov", Path(folder) / "linked.json")
            finally:
                link.unlink()
            linked = json.loads(report_file.read_text())
        self.assertEqual(linked["files"], self.report["files"])

    def test_a_build_without_counts_is_skipped(self):
        with tempfile.TemporaryDirectory() as folder:
            exclusions = write_exclusions(folder, [])
            with redirect_stdout(io.StringIO()):
                result = gcov_report.main(["report", "--source", str(self.source), "--exclusions", str(exclusions),
                                        "--output", str(Path(folder) / "report"), folder])
            self.assertEqual(result, SKIPPED)


@unittest.skipUnless(shutil.which("gcovr") and shutil.which("g++"), "needs gcovr and g++ (the install stage)")
class BranchVerdictTest(unittest.TestCase):
    """The key of a branch's entry against three real runs: the program, the
    same with lines added above everything (every line number moves), and
    the same with Sign's test rewritten."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        moved = "// Two lines more\n// above everything.\n" + PROGRAM
        changed = PROGRAM.replace("if (value < 0) return -1;", "if (value <= -1) return -1;")
        cls.branches = {}
        for name, program in (("program", PROGRAM), ("moved", moved), ("changed", changed)):
            folder = Path(cls.folder.name) / name
            folder.mkdir()
            source, _, report = counted_run(folder, {"program.cpp": program}, "program")
            cls.branches[name] = gcov_report.uncovered(report, source)[1]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_verdict_on_branches(self):
        sign = ("src/program.cpp", "Sign", "if (value < 0) return -1;")
        main = ("src/program.cpp", "main", "return argc > 5 ? Twice(argc) : 0;")
        named = [sign + ("0", "r"), main + ("0", "r")]
        self.assertEqual([branch.number for branch in self.branches["moved"]], [6, 20])
        cases = [
            # (name, run, entries, passed, branches unexcused, stale entries)
            ("each named by its number", "program", named, True, 0, 0),
            ("one left out", "program", named[1:], False, 1, 0),
            ("every branch of the line", "program", [sign + ("*", "r"), main + ("*", "r")], True, 0, 0),
            ("a branch that is taken", "program", [sign + ("1", "r"), main + ("0", "r")], False, 1, 1),
            # The line runs: an entry for the line itself names nothing.
            ("the line, not its branch", "program", [sign + ("-", "r"), main + ("0", "r")], False, 1, 1),
            ("the line in another function", "program", [("src/program.cpp", "Twice") + sign[2:] + ("0", "r"),
                                                         main + ("0", "r")], False, 1, 1),
            ("the lines moved", "moved", named, True, 0, 0),
            # The test changed: its reason must be read again.
            ("the line's text changed", "changed", named, False, 1, 1),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, run, rows, passed, unexcused, stale in cases:
                with self.subTest(name):
                    exclusions = gcov_report.read_exclusions(write_exclusions(folder, rows))
                    verdict = gcov_report.judge([], exclusions, branches=self.branches[run])
                    self.assertEqual((verdict.passed, len(verdict.unexcused_branches), len(verdict.stale)),
                                     (passed, unexcused, stale))


# Name's line calls what may throw; only a run with an argument reaches it.
TWO_BUILDS_PROGRAM = textwrap.dedent("""\
    #include <string>

    std::string Name(int n) {
      return std::string(static_cast<unsigned>(n), 'x');
    }

    int main(int argc, char**) {
      if (argc > 1) return static_cast<int>(Name(argc).size());
      return 0;
    }
    """)


@unittest.skipUnless(shutil.which("gcovr") and shutil.which("g++"), "needs gcovr and g++ (the install stage)")
class TwoBuildsTest(unittest.TestCase):
    def test_a_line_has_the_branches_of_the_builds_that_ran_it(self):
        # As the Linux and the Windows build: one build runs Name, the other
        # not. gcov tells Name's throw branches only in the build that ran
        # it, so gcovr's merge shows those of the other build as untaken.
        with tempfile.TemporaryDirectory() as folder:
            source, ran, _ = counted_run(Path(folder) / "a", {"program.cpp": TWO_BUILDS_PROGRAM}, "program")
            subprocess.run(["./program", "x"], cwd=ran, capture_output=True)
            not_ran = Path(folder) / "b"
            not_ran.mkdir()
            subprocess.run(["g++", "--coverage", "-O0", "-o", "program", str(source / "src" / "program.cpp")],
                           cwd=not_ran, check=True)
            subprocess.run(["./program"], cwd=not_ran, check=True, capture_output=True)
            tracefiles = [gcov_report.gcovr_json(source, build, "gcov", Path(folder) / f"{build.name}.json")
                          for build in (ran, not_ran)]
            merged = Path(folder) / "merged.json"
            subprocess.run(["gcovr", "--root", str(source), "--add-tracefile", str(tracefiles[0]), "--add-tracefile",
                            str(tracefiles[1]), "--json", "-o", str(merged)], check=True)
            report = json.loads(merged.read_text())
            builds = [json.loads(tracefile.read_text()) for tracefile in tracefiles]
            self.assertIn(4, [branch.number for branch in gcov_report.uncovered(report, source)[1]])
            self.assertNotIn(4, [branch.number for branch in gcov_report.uncovered(report, source, builds)[1]])


# A template's two instances start on one line; only the int one runs, and
# never with a negative value. main's last call is marked for gcovr to leave
# out.
TEMPLATE_PROGRAM = textwrap.dedent("""\
    #include <cstdio>

    template <typename T> T Half(T value) {
      if (value < 0) {
        return -value;
      }
      return value / 2;
    }

    int main(int argc, char**) {
      std::printf("%d\\n", Half(argc));
      if (argc > 5) {
        std::printf("%f\\n", Half(2.0 * argc));
      }
      if (argc > 7) {
        std::puts("many");  // GCOVR_EXCL_LINE
      }
      return 0;
    }
    """)


@unittest.skipUnless(shutil.which("gcovr") and shutil.which("g++"), "needs gcovr and g++ (the install stage)")
class TemplateReportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.source, _, cls.report = counted_run(cls.folder.name, {"half.cpp": TEMPLATE_PROGRAM}, "half")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def uncovered_lines(self, report):
        lines, _ = gcov_report.uncovered(report, self.source)
        return [(line.number, line.function, line.text) for line in lines]

    def test_a_line_of_a_template_is_named_by_one_instance_whatever_the_order(self):
        functions = self.report["files"][0]["functions"]
        self.assertEqual(sorted((function["lineno"], function["name"]) for function in functions if function["lineno"] == 3),
                         [(3, "double Half<double>(double)"), (3, "int Half<int>(int)")])
        # The key of an exclusion entry: the last instance by name, as gcovr
        # lists them, and the same were they listed the other way round.
        reversed_report = json.loads(json.dumps(self.report))
        reversed_report["files"][0]["functions"].reverse()
        for report in (self.report, reversed_report):
            self.assertIn((5, "int Half<int>", "return -value;"), self.uncovered_lines(report))

    def test_a_line_gcovr_leaves_out_is_neither_listed_nor_counted(self):
        # gcovr 5.2 makes a line of GCOVR_EXCL_LINE a line of no code; later
        # versions keep it a code line and mark it excluded, as here.
        marked = json.loads(json.dumps(self.report))
        line = next(line for line in marked["files"][0]["lines"] if line["line_number"] == 16)
        line.update({"count": 0, "gcovr/noncode": False, "gcovr/excluded": True})
        unmarked = json.loads(json.dumps(marked))
        next(line for line in unmarked["files"][0]["lines"] if line["line_number"] == 16)["gcovr/excluded"] = False
        self.assertIn((16, "main", 'std::puts("many");  // GCOVR_EXCL_LINE'), self.uncovered_lines(unmarked))
        self.assertNotIn(16, [number for number, _, _ in self.uncovered_lines(marked)])
        run, total, taken, branches = gcov_report.summary_counts(unmarked)
        self.assertEqual(gcov_report.summary_counts(marked), (run, total - 1, taken, branches))


class ExclusionListTest(unittest.TestCase):
    def test_malformed_entries_are_refused(self):
        cases = [
            "src/a.cpp\tF\treturn 0;\t-",  # no reason
            "src/a.cpp\tF\treturn 0;\treason",  # no branch
            "src/a.cpp\tF\t\t-\treason",  # empty line text
            "src/a.cpp\t*\treturn 0;\t-\treason",  # half a whole-file entry
            "src/a.cpp\tF\treturn 0;\tfirst\treason",  # a branch neither -, * nor a number
            "src/a.cpp\tF\t*\t0\treason",  # a branch of a whole function
        ]
        with tempfile.TemporaryDirectory() as folder:
            for row in cases:
                with self.subTest(row):
                    path = Path(folder) / "list.tsv"
                    path.write_text(row + "\n")
                    with self.assertRaises(gcov_report.ExclusionError):
                        gcov_report.read_exclusions(path)

    def test_function_names_lose_their_parameters(self):
        cases = [
            ("kestrelmoor3::platform::ProgramFileName[abi:cxx11]()", "kestrelmoor3::platform::ProgramFileName[abi:cxx11]"),
            ("kestrelmoor3::Run(std::vector<std::string, std::allocator<std::string> > const&)", "kestrelmoor3::Run"),
            ("std::optional<int> ns::F<std::pair<int (*)(int), int> >(int) const", "std::optional<int> ns::F<std::pair<int (*)(int), int> >"),
            ("kestrelmoor3::(anonymous namespace)::HexDigitValue(char)",
             "kestrelmoor3::(anonymous namespace)::HexDigitValue"),
            ("(anonymous namespace)::F()", "(anonymous namespace)::F"),
            ("main", "main"),
        ]
        for signature, name in cases:
            with self.subTest(signature):
                self.assertEqual(gcov_report.function_name(signature), name)


if __name__ == "__main__":
    unittest.main()
