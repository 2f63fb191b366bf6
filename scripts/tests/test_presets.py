"""Reading CMakePresets.json, and the conventions the scripts rely on in it:
every configure preset builds in build/${presetName}, and every ctest run of
a workflow writes its JUnit file where the test command's summary reads it."""

import json
import unittest
from pathlib import Path

import presets

ROOT = Path(__file__).resolve().parent.parent.parent
PROJECT = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))


class PresetsTest(unittest.TestCase):
    def test_inherited_fields_and_build_folders(self):
        project = {"configurePresets": [
            {"name": "base", "hidden": True, "cacheVariables": {"A": "base"}},
            {"name": "other", "hidden": True, "cacheVariables": {"A": "other", "B": "other"}},
            # The first inherited preset that sets a field wins; two presets
            # that inherit each other end the lookup.
            {"name": "native", "inherits": ["base", "other", "native"]},
        ]}
        self.assertEqual(presets.inherited(project, "configurePresets", "native", "cacheVariables", "A"), "base")
        self.assertEqual(presets.inherited(project, "configurePresets", "native", "cacheVariables", "B"), "other")
        self.assertIsNone(presets.inherited(project, "configurePresets", "native", "binaryDir"))
        self.assertEqual(presets.binary_dir(project, "native"), "build/native")
        with self.assertRaisesRegex(ValueError, "no configure preset missing"):
            presets.binary_dir(project, "missing")
        with self.assertRaisesRegex(ValueError, "no preset missing"):
            presets.inherited({"testPresets": [{"name": "t", "inherits": "missing"}]}, "testPresets", "t", "x")

    def test_every_configure_preset_builds_in_build_slash_its_name(self):
        names = presets.visible_names(PROJECT, "configurePresets")
        self.assertIn("linux-aarch64", names)
        for name in names:
            with self.subTest(name):
                folder = presets.inherited(PROJECT, "configurePresets", name, "binaryDir")
                self.assertEqual(folder.replace("${presetName}", name), f"${{sourceDir}}/build/{name}")

    def test_every_ctest_run_of_a_workflow_writes_its_own_junit_file_in_testing(self):
        # stage.py reads build/*/Testing/*.xml written during a stage.
        for workflow in PROJECT["workflowPresets"]:
            tests = [step["name"] for step in workflow["steps"] if step["type"] == "test"]
            files = [presets.inherited(PROJECT, "testPresets", name, "output", "outputJUnitFile") for name in tests]
            with self.subTest(workflow["name"]):
                self.assertTrue(all(file and file.startswith("Testing/") and file.count("/") == 1 for file in files),
                                files)
                self.assertEqual(len(set(files)), len(files))


if __name__ == "__main__":
    unittest.main()
