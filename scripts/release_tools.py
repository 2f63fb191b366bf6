#!/usr/bin/env python3
"""What scripts/release.sh and scripts/check-release.sh decide.

plan PRESETS TABLE HOST_DEBIAN_ARCH
    The workflow presets that make the release, one line each:
    PRESET<TAB>PACKAGES_FOLDER. Every row of the table of architectures
    gives its .deb through package-linux-<processor>, or through `package`
    where the row is this machine's own architecture; every
    package-windows-* preset gives a zip. PACKAGES_FOLDER is where the
    preset's packages land (its build folder's packages/, relative to the
    source folder). A row without a preset fails the release: nothing is
    printed but the rows that have none, on standard error, and the status is
    failed (cmake/exit_statuses.env).

compare SUMS SUMS
    Compares two SHA256SUMS files: prints each artifact that differs or is in
    one only, and ends as failed if there is one, else as passed.
"""

import json
import re
import sys

from architectures import read_table
from exit_statuses import BROKEN, FAILED, PASSED
from presets import binary_dir, by_name

# How the packages of a preset's build folder are found: CPack's
# CPACK_PACKAGE_DIRECTORY in cmake/Packaging.cmake.
PACKAGES_SUBFOLDER = "packages"


def packages_folder(presets, workflow_name):
    """Where the packages of a workflow preset land."""
    workflow = by_name(presets, "workflowPresets")[workflow_name]
    steps = [step["name"] for step in workflow["steps"] if step["type"] == "package"]
    if len(steps) != 1:
        raise ValueError(f"workflow preset {workflow_name} has no single package step")
    package = by_name(presets, "packagePresets")[steps[0]]
    folder = binary_dir(presets, package["configurePreset"])
    return f"{folder}/{PACKAGES_SUBFOLDER}"


def plan(presets, rows, host_debian):
    """(lines, missing): the release's presets as plan lines, and the
    processors of the rows that have no preset."""
    workflows = by_name(presets, "workflowPresets")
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
        if missing:
            print("release: FAIL: no .deb for "
                  + ", ".join(f"{processor} (no workflow preset package-linux-{processor})"
                              for processor in missing), file=sys.stderr)
            return FAILED
        print("\n".join(lines))
        return PASSED
    if len(arguments) == 3 and arguments[0] == "compare":
        texts = []
        for path in arguments[1:]:
            with open(path, encoding="utf-8") as sums_file:
                texts.append(sums_file.read())
        differences = compare(*texts)
        for difference in differences:
            print(difference)
        return FAILED if differences else PASSED
    print(__doc__, file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
