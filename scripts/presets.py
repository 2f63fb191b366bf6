"""CMakePresets.json read as CMake reads it, for what the scripts need to
know of it: where a configure preset builds, where a test preset has
ctest write its JUnit file, and which test preset a workflow preset runs. Paths come back relative to the source folder.

A field a preset does not set comes from the presets it inherits, the first
of them first, each with its own ancestors before the next (as CMake does);
the macros ${sourceDir} and ${presetName} are expanded, any other is an
error.
"""

import re
from typing import NamedTuple


def by_name(presets, kind):
    return {preset["name"]: preset for preset in presets.get(kind, [])}


def visible_names(presets, kind):
    """The names of the presets of `kind` ("configurePresets", ...) that a
    user can choose: all but the hidden ones, which only others inherit."""
    return [preset["name"] for preset in presets.get(kind, []) if not preset.get("hidden")]


def _chain(presets_of_kind, name, seen=None):
    """The preset `name` and its ancestors, in the order CMake looks up an
    inherited field."""
    seen = set() if seen is None else seen
    if name in seen:
        return []
    seen.add(name)
    if name not in presets_of_kind:
        raise ValueError(f"no preset {name}")
    preset = presets_of_kind[name]
    inherits = preset.get("inherits", [])
    if isinstance(inherits, str):
        inherits = [inherits]
    chain = [preset]
    for parent in inherits:
        chain += _chain(presets_of_kind, parent, seen)
    return chain


def inherited(presets, kind, name, *keys):
    """The value at keys (an object's field, its field...) of that preset or
    the first of its ancestors that sets it; None where none does."""
    for preset in _chain(by_name(presets, kind), name):
        value = preset
        for key in keys:
            value = value.get(key) if isinstance(value, dict) else None
        if value is not None:
            return value
    return None


def _in_source(text, preset_name, what):
    """text, a path with macros, as a path relative to the source folder;
    None for a path relative to something else (the build folder)."""
    text = text.replace("${presetName}", preset_name)
    inside = text.startswith("${sourceDir}/")
    if inside:
        text = text[len("${sourceDir}/"):]
    if "$" in text:
        raise ValueError(f"{what}: a macro other than ${{sourceDir}} and ${{presetName}}: {text}")
    if not inside and text.startswith("/"):
        raise ValueError(f"{what}: not inside the source folder: {text}")
    return re.sub(r"/+$", "", text) if inside else None


def binary_dir(presets, name):
    """Where configure preset `name` builds. ${presetName} is the preset
    asked for, wherever in its chain binaryDir is set."""
    folder = inherited(presets, "configurePresets", name, "binaryDir")
    if folder is None:
        raise ValueError(f"configure preset {name} has no binaryDir")
    relative = _in_source(folder, name, f"configure preset {name}")
    if relative is None:
        raise ValueError(f"configure preset {name}: binaryDir is not inside the source folder")
    return relative


class JUnitOutput(NamedTuple):
    file: str  # the JUnit file ctest writes
    build_folder: str  # the build folder ctest runs the tests of


def junit_output(presets, name):
    """Where test preset `name` has ctest write its JUnit file (a relative
    path is the build folder's), and that build folder; None where it writes
    none."""
    configure = inherited(presets, "testPresets", name, "configurePreset")
    path = inherited(presets, "testPresets", name, "output", "outputJUnitFile")
    if path is None or configure is None:
        return None
    folder = binary_dir(presets, configure)
    relative = _in_source(path, name, f"test preset {name}")
    return JUnitOutput(relative if relative is not None else f"{folder}/{path}", folder)


def junit_outputs(presets):
    """{test preset: its JUnitOutput or None} for every test preset that can
    run (not hidden)."""
    return {preset["name"]: junit_output(presets, preset["name"])
            for preset in presets.get("testPresets", []) if not preset.get("hidden")}


def workflow_test_preset(presets, name):
    """The test preset of workflow preset `name`'s test step; None where it
    has none. ValueError where there is no such workflow preset."""
    workflow = by_name(presets, "workflowPresets").get(name)
    if workflow is None:
        raise ValueError(f"no workflow preset {name}")
    tests = [step["name"] for step in workflow.get("steps", []) if step.get("type") == "test"]
    return tests[0] if tests else None
