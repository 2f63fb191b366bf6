"""Where a preset builds and where its packages land, read from the presets
and from the CPackConfig.cmake of a real configure."""

import contextlib
import io
import json
import subprocess
import tempfile
import unittest
from pathlib import Path

import builds
from exit_statuses import FAILED

PRESETS = {
    "version": 6,
    "configurePresets": [{"name": "made", "binaryDir": "${sourceDir}/build/${presetName}"}],
    "buildPresets": [{"name": "made", "configurePreset": "made"}],
    "packagePresets": [{"name": "zip-made", "configurePreset": "made", "generators": ["ZIP"]}],
    "workflowPresets": [
        {"name": "package-made", "steps": [{"type": "configure", "name": "made"},
                                           {"type": "build", "name": "made"},
                                           {"type": "package", "name": "zip-made"}]},
        {"name": "only-made", "steps": [{"type": "configure", "name": "made"}]},
    ],
}
PROJECT = """\
cmake_minimum_required(VERSION 3.25)
project(made NONE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/where-they-land)
include(CPack)
"""


class PackagesFolderTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = Path(folder.name)
        (self.root / "CMakePresets.json").write_text(json.dumps(PRESETS))
        (self.root / "CMakeLists.txt").write_text(PROJECT)

    def run_main(self, *argv):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = builds.main(list(argv), root=self.root)
        return status, out.getvalue(), err.getvalue()

    def test_the_folder_the_configured_build_names(self):
        status, out, err = self.run_main("packages", "package-made")
        self.assertEqual(status, FAILED)
        self.assertIn("build/made/CPackConfig.cmake", err)
        subprocess.run(["cmake", "--preset", "made"], cwd=self.root, check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(self.run_main("packages", "package-made"), (0, "build/made/where-they-land\n", ""))
        self.assertEqual(self.run_main("folder", "made"), (0, "build/made\n", ""))

    def test_a_workflow_without_one_package_step_is_refused(self):
        for workflow in ("only-made", "nowhere"):
            with self.subTest(workflow), self.assertRaises(ValueError):
                builds.package_step_folder(PRESETS, workflow)


if __name__ == "__main__":
    unittest.main()
