"""Reading CMakePresets.json: inherited fields, build folders, JUnit files."""

import json
import unittest
from pathlib import Path

import presets

ROOT = Path(__file__).resolve().parent.parent.parent

PRESETS = {
    "configurePresets": [
        {"name": "base", "hidden": True, "binaryDir": "${sourceDir}/build/${presetName}"},
        {"name": "other", "hidden": True, "binaryDir": "${sourceDir}/elsewhere"},
        {"name": "native", "inherits": ["base", "other"]},
        {"name": "odd", "binaryDir": "${sourceParentDir}/build"},
    ],
    "testPresets": [
        {"name": "junit", "hidden": True, "output": {"verbosity": "verbose", "outputJUnitFile": "Testing/junit.xml"}},
        {"name": "quiet", "hidden": True, "output": {"verbosity": "default"}},
        # The first inherited preset that sets a field wins, field by field.
        {"name": "native", "inherits": ["quiet", "junit"], "configurePreset": "native"},
        {"name": "beside", "configurePreset": "native", "output": {"outputJUnitFile": "${sourceDir}/j-${presetName}.xml"}},
        {"name": "none", "configurePreset": "native"},
    ],
}


class PresetsTest(unittest.TestCase):
    def test_build_folders_and_junit_files(self):
        self.assertEqual(presets.binary_dir(PRESETS, "native"), "build/native")
        self.assertEqual(presets.junit_outputs(PRESETS), {
            "native": presets.JUnitOutput("build/native/Testing/junit.xml", "build/native"),
            "beside": presets.JUnitOutput("j-beside.xml", "build/native"),
            "none": None,
        })
        with self.assertRaisesRegex(ValueError, "a macro other than"):
            presets.binary_dir(PRESETS, "odd")

    def test_build_folders_that_cannot_be_told(self):
        cases = [
            # (the preset's fields, the error)
            ({"binaryDir": "/srv/build"}, "not inside the source folder: /srv/build"),
            ({"binaryDir": "build/here"}, "binaryDir is not inside the source folder"),
            ({}, "has no binaryDir"),
            ({"inherits": "missing"}, "no preset missing"),
        ]
        for fields, error in cases:
            with self.subTest(fields=fields):
                with self.assertRaisesRegex(ValueError, error):
                    presets.binary_dir({"configurePresets": [{"name": "p", **fields}]}, "p")
        # Two presets that inherit each other end the lookup, each read once.
        looped = {"configurePresets": [{"name": "a", "inherits": "b"},
                                       {"name": "b", "inherits": "a", "binaryDir": "${sourceDir}/build/b"}]}
        self.assertEqual(presets.binary_dir(looped, "a"), "build/b")

    def test_every_workflow_that_tests_has_ctest_write_junit_into_its_build_folder(self):
        # What the summary of the test command reads each skipped test from.
        project = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
        testing = [step["name"] for workflow in project["workflowPresets"]
                   for step in workflow["steps"] if step["type"] == "test"]
        self.assertIn("wine-test", testing)
        for name in testing:
            with self.subTest(name):
                output = presets.junit_output(project, name)
                self.assertIsNotNone(output)
                self.assertTrue(output.file.startswith(output.build_folder + "/"), output)


if __name__ == "__main__":
    unittest.main()
