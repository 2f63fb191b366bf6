#!/usr/bin/env python3
"""What scripts/release.sh and scripts/check-release.sh decide.

plan PRESETS TABLE HOST_DEBIAN_ARCH
    The workflow presets that make the release, one line each:
    PRESET<TAB>PACKAGES_FOLDER. Every row of the table of architectures
    gives its .deb through package-linux-<processor>, or through `package`
    where the row is this machine's own architecture; every
    package-windows-* preset gives a zip. PACKAGES_FOLDER is where the
    preset's packages land (its build folder's packages/, relative to the
    source folder). A row without a preset is named on standard error.

compare SUMS SUMS
    Compares two SHA256SUMS files: prints each artifact that differs or is in
    one only, and ends with status 1 if there is one, else 0.
"""

import json
import re
import sys

from architectures import read_table

# How the packages of a preset's build folder are found: CPack's
# CPACK_PACKAGE_DIRECTORY in cmake/Packaging.cmake.
PACKAGES_SUBFOLDER = "packages"


def _by_name(presets, kind):
    return {preset["name"]: preset for preset in presets.get(kind, [])}


def _binary_dir(configure_presets, name):
    # ${presetName} is the name of the preset asked for, wherever in its
    # chain of inherited presets binaryDir is set.
    preset_name = name
    seen = set()
    while name not in seen:
        seen.add(name)
        preset = configure_presets[name]
        if "binaryDir" in preset:
            folder = preset["binaryDir"].replace("${presetName}", preset_name)
            if not folder.startswith("${sourceDir}/"):
                raise ValueError(f"{name}: binaryDir is not inside the source folder")
            return folder[len("${sourceDir}/"):]
        inherits = preset.get("inherits", [])
        if isinstance(inherits, str):
            inherits = [inherits]
        if not inherits:
            break
        name = inherits[0]
    raise ValueError(f"configure preset {name} has no binaryDir")


def packages_folder(presets, workflow_name):
    """Where the packages of a workflow preset land."""
    workflow = _by_name(presets, "workflowPresets")[workflow_name]
    steps = [step["name"] for step in workflow["steps"] if step["type"] == "package"]
    if len(steps) != 1:
        raise ValueError(f"workflow preset {workflow_name} has no single package step")
    package = _by_name(presets, "packagePresets")[steps[0]]
    folder = _binary_dir(_by_name(presets, "configurePresets"), package["configurePreset"])
    return f"{folder}/{PACKAGES_SUBFOLDER}"


def plan(presets, rows, host_debian):
    """(lines, missing): the release's presets as plan lines, and the
    processors of the rows that have no preset."""
    workflows = _by_name(presets, "workflowPresets")
    lines = []
    missing = []
    for row in rows:
        processor = row["processor"]
        name = f"package-linux-{processor}"
        if name not in workflows and row["debian"] == host_debian and "package" in workflows:
            name = "package"
        if name not in workflows:
            missing.append(processor)
            continue
        lines.append(f"{name}\t{packages_folder(presets, name)}")
    for name in sorted(workflows):
        if name.startswith("package-windows-"):
            lines.append(f"{name}\t{packages_folder(presets, name)}")
    return lines, missing


def read_sums(text):
    sums = {}
    for line in text.splitlines():
        match = re.fullmatch(r"([0-9a-f]{64}) [ *](.+)", line)
        if not match:
            raise ValueError(f"not a SHA256SUMS line: {line}")
        sums[match.group(2)] = match.group(1)
    return sums


def compare(first, second):
    """The artifacts that differ between two SHA256SUMS texts, with why."""
    a, b = read_sums(first), read_sums(second)
    differences = []
    for name in sorted(set(a) | set(b)):
        if name not in b:
            differences.append(f"{name}: only in the first build")
        elif name not in a:
            differences.append(f"{name}: only in the second build")
        elif a[name] != b[name]:
            differences.append(f"{name}: differs")
    return differences


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "plan":
        with open(arguments[1], encoding="utf-8") as presets_file:
            presets = json.load(presets_file)
        rows = read_table(arguments[2])
        lines, missing = plan(presets, rows, arguments[3])
        for processor in missing:
            print(f"release: no package-linux-{processor} preset yet: no .deb for {processor}",
                  file=sys.stderr)
        print("\n".join(lines))
        return 0
    if len(arguments) == 3 and arguments[0] == "compare":
        texts = []
        for path in arguments[1:]:
            with open(path, encoding="utf-8") as sums_file:
                texts.append(sums_file.read())
        differences = compare(*texts)
        for difference in differences:
            print(difference)
        return 1 if differences else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
