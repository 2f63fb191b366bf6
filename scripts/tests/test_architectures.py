"""The scripts' reader of the platform tables, and what follows from the
rows: the presets each needs, the test command's stages, the packages."""

import json
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

import architectures

ROOT = Path(__file__).resolve().parent.parent.parent

FIXTURE_TABLE = textwrap.dedent("""\
    # A comment line that mentions processor    and is no header
    #
    # processor\ttriple\tdebian\tqemu\tbyte_order\tword_bits\telf_machine
    here\there-linux-gnu\there\there\tlittle\t64\t62
    wide\twide-linux-gnu\twide\twide\tbig\t64\t22
    narrow\tnarrow-linux-gnu\tnarrow\tnarrow\tlittle\t32\t3
    """)


def write(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


class TableTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.rows = architectures.read_table(write(self.folder, "table.tsv", FIXTURE_TABLE))

    def test_rows_by_column_name_and_by_qemu(self):
        self.assertEqual([row["processor"] for row in self.rows], ["here", "wide", "narrow"])
        self.assertEqual(architectures.row_by_qemu(self.rows, "wide")["byte_order"], "big")
        with self.assertRaises(architectures.TableError):
            architectures.row_by_qemu(self.rows, "nowhere")

    def test_a_short_row_is_an_error(self):
        path = write(self.folder, "short.tsv", FIXTURE_TABLE + "broken\tbroken-linux-gnu\n")
        with self.assertRaisesRegex(architectures.TableError, "a row needs 7 fields"):
            architectures.read_table(path)

    def test_a_file_that_is_no_elf_program_has_no_identity(self):
        for header in (b"\x7fELF", b"MZ" + bytes(18), b"\x7fELF\x02\x03" + bytes(14)):
            with self.subTest(header=header), self.assertRaisesRegex(ValueError, "not an ELF header"):
                architectures.header_identity(header)

    def test_only_a_comment_line_with_tabs_names_the_columns(self):
        # The real table with its header line first: the lines that say what
        # each column holds, "# processor    CMAKE_SYSTEM_PROCESSOR of ...",
        # follow it and name no columns.
        lines = architectures.TABLE.read_text(encoding="utf-8").splitlines()
        header = next(line for line in lines if line.startswith("# processor\t"))
        described = next(line for line in lines if line.startswith("# processor "))
        self.assertLess(lines.index(described), lines.index(header))
        moved = "\n".join([header] + [line for line in lines if line != header]) + "\n"
        self.assertEqual(architectures.parse_table(moved), architectures.read_table())
        # Blank lines stand for nothing.
        self.assertEqual(architectures.parse_table(moved.replace("\n", "\n\n")), architectures.read_table())
        with self.assertRaisesRegex(architectures.TableError, "no column header line"):
            architectures.parse_table("\n".join(line for line in lines if line != header) + "\n")

    def test_a_stage_for_every_row_but_the_one_with_this_machines_identity(self):
        def cross_stages(rows, host):
            return [stage for stage, _ in architectures.stages(rows, [], host)]

        # Same machine number, other class: still foreign (32-bit on a 64-bit host).
        self.assertEqual(cross_stages(self.rows, (62, 2, 1)), ["linux-wide", "linux-narrow"])
        self.assertEqual(cross_stages(self.rows, (3, 1, 1)), ["linux-here", "linux-wide"])
        rows = architectures.read_table()
        self.assertEqual(len(rows) - len(cross_stages(rows, architectures.running_identity())), 1)


# Prints, for each processor of PROCESSORS, each column of COLUMNS of its row
# as the build reads it (table, processor, column, value), or the error.
CMAKE_READER = """\
include(${ROOT}/cmake/Architectures.cmake)
foreach(processor IN LISTS PROCESSORS)
  if(TABLE STREQUAL "windows")
    kestrelmoor3_windows_build(${processor} row OPTIONAL)
  else()
    kestrelmoor3_architecture(${processor} row ${LOOKUP})
  endif()
  foreach(column IN LISTS COLUMNS)
    string(TOUPPER ${column} upper)
    message("${processor}|${column}|${row_${upper}}|${row_FOUND}")
  endforeach()
endforeach()
"""


class CMakeReaderTest(unittest.TestCase):
    def read_with_cmake(self, table, processors, columns, lookup="OPTIONAL"):
        with tempfile.TemporaryDirectory() as folder:
            script = Path(folder) / "read.cmake"
            script.write_text(CMAKE_READER)
            result = subprocess.run(
                ["cmake", f"-DROOT={ROOT}", f"-DTABLE={table}", f"-DPROCESSORS={';'.join(processors)}",
                 f"-DCOLUMNS={';'.join(columns)}", f"-DLOOKUP={lookup}", "-P", str(script)],
                capture_output=True, text=True)
        return result

    def test_the_build_reads_every_row_as_the_scripts_do(self):
        # Fields of several values (divides, calls, jumps) are CMake lists.
        for name, rows in (("linux", architectures.read_table()),
                           ("windows", architectures.read_table(architectures.WINDOWS_TABLE))):
            columns = list(rows[0])
            result = self.read_with_cmake(name, ["nowhere"] + [row["processor"] for row in rows], columns)
            with self.subTest(name):
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = [f"nowhere|{column}||FALSE" for column in columns]
                expected += [f"{row['processor']}|{column}|{row[column].replace(',', ';')}|TRUE"
                             for row in rows for column in columns]
                self.assertEqual(result.stderr.splitlines(), expected)

    def test_a_missing_row_stops_the_configure_with_one_message(self):
        result = self.read_with_cmake("linux", ["nowhere"], ["triple"], lookup="")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("'nowhere' is not a row of", result.stderr)
        self.assertIn("architectures.tsv", result.stderr)


HOST = (62, 2, 1)
ROWS = [{"processor": "here", "elf_machine": "62", "word_bits": "64", "byte_order": "little"},
        {"processor": "wide", "elf_machine": "22", "word_bits": "64", "byte_order": "big"}]
WINDOWS_ROWS = [{"processor": "pe64", "wine_preset": "wine-test"},
                {"processor": "pe32", "wine_preset": "wine-test-pe32"}]


def steps(*pairs):
    return [{"type": kind, "name": name} for kind, name in pairs]


def complete_presets():
    """The presets that the rows above need, and nothing missing."""
    configure = [{"name": "release"}, {"name": "test", "inherits": "release"},
                 {"name": "cross", "hidden": True},
                 {"name": "linux-wide", "inherits": "cross", "cacheVariables": {"KESTRELMOOR3_CROSS_PROCESSOR": "wide"}},
                 {"name": "wine-test", "inherits": "test", "cacheVariables": {"KESTRELMOOR3_WINDOWS_PROCESSOR": "pe64"}},
                 {"name": "wine-test-pe32", "inherits": "wine-test",
                  "cacheVariables": {"KESTRELMOOR3_WINDOWS_PROCESSOR": "pe32"}}]
    build, test, package, workflow = [], [], [], []
    for name in ("test", "linux-wide", "wine-test", "wine-test-pe32", "windows-pe64", "windows-pe32"):
        build.append({"name": name, "configurePreset": name})
        test.append({"name": name, "configurePreset": name})
        workflow.append({"name": name, "steps": steps(("configure", name), ("build", name), ("test", name))})
    build.append({"name": "release", "configurePreset": "release"})
    for processor in ("pe64", "pe32"):
        configure.append({"name": f"windows-{processor}",
                          "cacheVariables": {"KESTRELMOOR3_MINGW_PROCESSOR": processor}})
    for name, configure_name, package_name in (("package", "release", "deb"),
                                               ("package-linux-wide", "linux-wide", "deb-linux-wide"),
                                               ("package-windows-pe64", "windows-pe64", "zip-windows-pe64"),
                                               ("package-windows-pe32", "windows-pe32", "zip-windows-pe32")):
        package.append({"name": package_name, "configurePreset": configure_name})
        workflow.append({"name": name, "steps": steps(("configure", configure_name), ("build", configure_name),
                                                      ("package", package_name))})
    return {"configurePresets": configure, "buildPresets": build, "testPresets": test,
            "packagePresets": package, "workflowPresets": workflow}


def without(presets, kind, name):
    return dict(presets, **{kind: [preset for preset in presets[kind] if preset["name"] != name]})


class PresetsOfTheRowsTest(unittest.TestCase):
    def test_the_stages_are_the_windows_builds_their_wine_runs_and_the_foreign_rows(self):
        self.assertEqual(architectures.stages(ROWS, WINDOWS_ROWS, HOST),
                         [("windows-pe64", "windows"), ("windows-pe32", "windows"), ("wine-test", "wine-test"),
                          ("wine-test-pe32", "wine-test-pe32"), ("linux-wide", "linux-cross")])

    def test_every_missing_or_misdirected_preset_is_named(self):
        presets = complete_presets()
        self.assertEqual(architectures.preset_faults(presets, ROWS, WINDOWS_ROWS, HOST), [])
        wrong_processor = json.loads(json.dumps(presets))
        wrong_processor["configurePresets"][3]["cacheVariables"]["KESTRELMOOR3_CROSS_PROCESSOR"] = "here"
        other_configure = json.loads(json.dumps(presets))
        other_configure["testPresets"][1]["configurePreset"] = "test"
        short_workflow = json.loads(json.dumps(presets))
        short_workflow["workflowPresets"][1]["steps"].pop()
        stale = json.loads(json.dumps(presets))
        stale["configurePresets"].append({"name": "linux-gone", "cacheVariables": {"KESTRELMOOR3_CROSS_PROCESSOR": "gone"}})
        cases = [
            ("the native package", without(presets, "packagePresets", "deb"),
             ["here (Linux): no package preset deb"]),
            ("a cross build preset", without(presets, "buildPresets", "linux-wide"),
             ["wide (Linux): no build preset linux-wide"]),
            ("a Windows zip's workflow", without(presets, "workflowPresets", "package-windows-pe32"),
             ["pe32 (Windows): no workflow preset package-windows-pe32"]),
            ("a Wine run's test", without(presets, "testPresets", "wine-test-pe32"),
             ["pe32 (Wine): no test preset wine-test-pe32"]),
            ("a row's configure preset for another row", wrong_processor,
             ["wide (Linux): configure preset linux-wide sets KESTRELMOOR3_CROSS_PROCESSOR to 'here', not 'wide'"]),
            ("a test preset of another build", other_configure,
             ["wide (Linux): test preset linux-wide does not build with configure preset linux-wide"]),
            ("a workflow that does not test", short_workflow,
             ["wide (Linux): workflow preset linux-wide does not run configure linux-wide, build linux-wide, "
              "test linux-wide"]),
            ("a preset of a row that is gone", stale,
             ["configure preset linux-gone: KESTRELMOOR3_CROSS_PROCESSOR 'gone' is no row of the tables"]),
        ]
        for title, changed, expected in cases:
            with self.subTest(title):
                self.assertEqual(architectures.preset_faults(changed, ROWS, WINDOWS_ROWS, HOST), expected)

    def test_every_row_of_this_projects_tables_has_its_presets(self):
        # Configure, build, test, workflow and package presets, and the
        # package workflow, of every Linux and Windows row; each Windows
        # row's Wine run.
        project = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
        windows_rows = architectures.read_table(architectures.WINDOWS_TABLE)
        self.assertEqual(architectures.preset_faults(project, architectures.read_table(), windows_rows,
                                                     architectures.running_identity()), [])
        self.assertGreaterEqual(len(windows_rows), 2)


if __name__ == "__main__":
    unittest.main()
