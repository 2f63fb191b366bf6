#!/usr/bin/env python3
"""Where a preset's build is, and where its packages land, for the scripts
that make or unpack them (scripts/release.sh, tests/e2e/shipped_exe.sh).
Paths print relative to the source folder when inside it.

    builds.py folder CONFIGURE_PRESET
        the preset's build folder (CMakePresets.json)
    builds.py packages WORKFLOW_PRESET
        the folder where the workflow's package step leaves its packages, as
        its build's CPackConfig.cmake names it (CPACK_PACKAGE_DIRECTORY, set
        in cmake/Packaging.cmake alone); exit status failed while that build
        is not configured

Exit status broken (scripts/exit_statuses.py) for a preset that is not there.
"""

import json
import re
import sys
from pathlib import Path

from exit_statuses import BROKEN, FAILED
from presets import binary_dir, by_name

ROOT = Path(__file__).resolve().parent.parent


def package_step_folder(presets, workflow_name):
    """The build folder of the configure preset that a workflow preset's one
    package step packages."""
    workflow = by_name(presets, "workflowPresets").get(workflow_name)
    if workflow is None:
        raise ValueError(f"no workflow preset {workflow_name}")
    steps = [step["name"] for step in workflow["steps"] if step["type"] == "package"]
    if len(steps) != 1:
        raise ValueError(f"workflow preset {workflow_name} has no single package step")
    package = by_name(presets, "packagePresets")[steps[0]]
    return binary_dir(presets, package["configurePreset"])


def packages_directory(cpack_config_text):
    """CPACK_PACKAGE_DIRECTORY as a CPackConfig.cmake sets it, or None."""
    match = re.search(r'^set\(CPACK_PACKAGE_DIRECTORY "([^"]*)"\)$', cpack_config_text, re.MULTILINE)
    return match.group(1) if match else None


def shown(path, root=ROOT):
    path = Path(path)
    try:
        return str(path.relative_to(root))
    # Only for a path outside the source folder, which no build prints.
    except ValueError:  # pragma: no cover - CPACK_PACKAGE_DIRECTORY is always inside the build folder
        return str(path)


def main(argv, root=ROOT):
    if len(argv) != 2 or argv[0] not in ("folder", "packages"):
        print(__doc__.strip(), file=sys.stderr)
        return BROKEN
    command, name = argv
    try:
        presets = json.loads((root / "CMakePresets.json").read_text(encoding="utf-8"))
        if command == "folder":
            print(binary_dir(presets, name))
            return 0
        folder = root / package_step_folder(presets, name)
    except (OSError, ValueError, KeyError) as error:
        print(f"builds.py: {error}", file=sys.stderr)
        return BROKEN
    config = folder / "CPackConfig.cmake"
    directory = packages_directory(config.read_text(encoding="utf-8")) if config.is_file() else None
    if directory is None:
        print(f"builds.py: {shown(config, root)} does not name CPACK_PACKAGE_DIRECTORY: "
              f"the build of {name} is not configured", file=sys.stderr)
        return FAILED
    print(shown(directory, root))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
