"""Tests of scripts/release_tools.py: which presets make the release."""

import contextlib
import io
import json
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import architectures
import release_tools
from exit_statuses import FAILED, PASSED

ROOT = Path(__file__).resolve().parent.parent.parent

TABLE = """\
# processor\tdebian\telf_machine\tword_bits\tbyte_order
x86_64\tamd64\t62\t64\tlittle
aarch64\tarm64\t183\t64\tlittle
riscv64\triscv64\t243\t64\tlittle
arm\tarmhf\t40\t32\tlittle
"""
WINDOWS_TABLE = """\
# processor\twine_preset
x86_64\twine-test
i686\twine-test-i686
"""
AMD64, ARM64 = (62, 2, 1), (183, 2, 1)


def read(text):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "table.tsv"
        path.write_text(text)
        return architectures.read_table(path)


def rows():
    return read(TABLE)


def windows_rows():
    return read(WINDOWS_TABLE)


def workflow(name, configure, package):
    return {"name": name, "steps": [{"type": "configure", "name": configure},
                                    {"type": "build", "name": configure},
                                    {"type": "package", "name": package}]}


PRESETS = {
    "configurePresets": [
        {"name": "release", "binaryDir": "${sourceDir}/build/release"},
        {"name": "linux-aarch64", "binaryDir": "${sourceDir}/build/${presetName}"},
        {"name": "linux-riscv64", "inherits": "linux-aarch64"},
        {"name": "windows-i686", "binaryDir": "${sourceDir}/build/windows-i686"},
        {"name": "windows-x86_64", "inherits": ["windows-i686"],
         "binaryDir": "${sourceDir}/build/windows-x86_64"},
    ],
    "packagePresets": [
        {"name": "deb", "configurePreset": "release"},
        {"name": "deb-linux-aarch64", "configurePreset": "linux-aarch64"},
        {"name": "deb-linux-riscv64", "configurePreset": "linux-riscv64"},
        {"name": "zip-windows-i686", "configurePreset": "windows-i686"},
        {"name": "zip-windows-x86_64", "configurePreset": "windows-x86_64"},
    ],
    "workflowPresets": [
        {"name": "release", "steps": [{"type": "configure", "name": "release"}]},
        workflow("package", "release", "deb"),
        workflow("package-windows-x86_64", "windows-x86_64", "zip-windows-x86_64"),
        workflow("package-linux-aarch64", "linux-aarch64", "deb-linux-aarch64"),
        workflow("package-linux-riscv64", "linux-riscv64", "deb-linux-riscv64"),
        workflow("package-windows-i686", "windows-i686", "zip-windows-i686"),
    ],
}


class PlanTest(unittest.TestCase):
    def test_every_row_and_every_windows_zip_in_table_order(self):
        lines, missing = release_tools.plan(PRESETS, rows(), windows_rows(), AMD64)
        self.assertEqual(lines, [
            "package\tbuild/release\trelease\trelease\tdeb",
            "package-linux-aarch64\tbuild/linux-aarch64\tlinux-aarch64\tlinux-aarch64\tdeb-linux-aarch64",
            # binaryDir inherited, ${presetName} the inheriting preset's own
            "package-linux-riscv64\tbuild/linux-riscv64\tlinux-riscv64\tlinux-riscv64\tdeb-linux-riscv64",
            "package-windows-x86_64\tbuild/windows-x86_64\twindows-x86_64\twindows-x86_64\tzip-windows-x86_64",
            "package-windows-i686\tbuild/windows-i686\twindows-i686\twindows-i686\tzip-windows-i686",
        ])
        self.assertEqual(missing, [".deb for arm (no workflow preset package-linux-arm)"])

    def test_a_windows_row_without_its_zip_preset_is_missing_too(self):
        presets = dict(PRESETS, workflowPresets=[
            w for w in PRESETS["workflowPresets"] if w["name"] != "package-windows-i686"])
        _, missing = release_tools.plan(presets, rows(), windows_rows(), AMD64)
        self.assertEqual(missing, [".deb for arm (no workflow preset package-linux-arm)",
                                   "zip for i686 (no workflow preset package-windows-i686)"])

    def test_a_workflow_that_is_not_configure_build_package_is_refused(self):
        presets = json.loads(json.dumps(PRESETS))
        presets["workflowPresets"][2]["steps"].append({"type": "test", "name": "windows-x86_64"})
        _, missing = release_tools.plan(presets, rows(), windows_rows(), AMD64)
        self.assertIn("zip for x86_64 (workflow preset package-windows-x86_64 is not one configure, build and "
                      "package step)", missing)

    def test_the_native_preset_stands_only_for_this_machines_row(self):
        # On an arm64 machine `package` makes the arm64 .deb, and amd64 has
        # no preset.
        presets = dict(PRESETS, workflowPresets=[
            w for w in PRESETS["workflowPresets"] if w["name"] != "package-linux-aarch64"])
        lines, missing = release_tools.plan(presets, rows(), windows_rows(), ARM64)
        self.assertEqual(lines[0], "package\tbuild/release\trelease\trelease\tdeb")
        self.assertEqual(missing, [".deb for x86_64 (no workflow preset package-linux-x86_64)",
                                   ".deb for arm (no workflow preset package-linux-arm)"])


class PlanCommandTest(unittest.TestCase):
    def plan(self, presets, table):
        out, err = io.StringIO(), io.StringIO()
        with tempfile.TemporaryDirectory() as folder:
            presets_path, table_path = Path(folder) / "presets.json", Path(folder) / "table.tsv"
            windows_path = Path(folder) / "windows.tsv"
            presets_path.write_text(json.dumps(presets))
            table_path.write_text(table)
            windows_path.write_text(WINDOWS_TABLE)
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err), \
                    mock.patch.object(release_tools, "running_identity", return_value=AMD64):
                status = release_tools.main(["plan", str(presets_path), str(table_path), str(windows_path)])
        return status, out.getvalue(), err.getvalue()

    def test_a_row_without_a_package_preset_fails_the_release(self):
        status, out, err = self.plan(PRESETS, TABLE)
        self.assertEqual(status, FAILED)
        self.assertEqual(out, "")
        self.assertEqual(err, "release: FAIL: no .deb for arm (no workflow preset package-linux-arm)\n")

        status, out, err = self.plan(PRESETS, TABLE.replace("arm\tarmhf\t40\t32\tlittle\n", ""))
        self.assertEqual((status, err), (PASSED, ""))
        self.assertEqual(len(out.splitlines()), 5)

    def test_every_row_of_this_projects_tables_has_its_package_preset(self):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = release_tools.main(["plan", str(ROOT / "CMakePresets.json"),
                                         str(architectures.TABLE), str(architectures.WINDOWS_TABLE)])
        self.assertEqual(status, PASSED, err.getvalue())
