#!/usr/bin/env python3
"""Which presets scripts/release.sh and scripts/check-release.sh build.

plan PRESETS TABLE WINDOWS_TABLE
    The workflow presets that make the release, one line each:
    PRESET<TAB>BUILD_FOLDER<TAB>CONFIGURE<TAB>BUILD<TAB>PACKAGE, the last
    three the presets of its configure, build and package steps, which
    scripts/release.sh runs one by one. Every row of the table of Linux architectures
    gives its .deb, and every row of the table of Windows builds its zip,
    through the package workflow its presets have (scripts/architectures.py:
    package-linux-PROCESSOR, `package` for this machine's own architecture,
    package-windows-PROCESSOR). BUILD_FOLDER is the folder that the
    workflow's package step packages (relative to the source folder); the
    packages land in the folder its CPackConfig.cmake names
    (scripts/builds.py). A row without its preset fails the release: nothing
    is printed but the rows that have none, on standard error, and the
    status is failed (scripts/exit_statuses.py).
"""

import json
import sys

from architectures import linux_presets, read_table, running_identity, windows_presets
from builds import package_step_folder
from exit_statuses import BROKEN, FAILED, PASSED
from presets import by_name


def plan(presets, rows, windows_rows, host):
    """(lines, missing): the release's presets as plan lines, and what each
    row without its preset lacks ("a .deb for PROCESSOR (...)")."""
    workflows = by_name(presets, "workflowPresets")
    lines = []
    missing = []
    wanted = [(".deb", row, linux_presets(row, host)) for row in rows]
    wanted += [("zip", row, windows_presets(row)) for row in windows_rows]
    for artifact, row, names in wanted:
        name = names["package_workflow"]
        if name not in workflows:
            missing.append(f"{artifact} for {row['processor']} (no workflow preset {name})")
            continue
        steps = {step["type"]: step["name"] for step in workflows[name]["steps"]}
        if sorted(steps) != ["build", "configure", "package"]:
            missing.append(f"{artifact} for {row['processor']} (workflow preset {name} is not one configure, "
                           "build and package step)")
            continue
        lines.append("\t".join([name, package_step_folder(presets, name), steps["configure"], steps["build"],
                                 steps["package"]]))
    return lines, missing


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "plan":
        with open(arguments[1], encoding="utf-8") as presets_file:
            presets = json.load(presets_file)
        lines, missing = plan(presets, read_table(arguments[2]), read_table(arguments[3]), running_identity())
        if missing:
            print("release: FAIL: no " + "; no ".join(missing), file=sys.stderr)
            return FAILED
        print("\n".join(lines))
        return PASSED
    print(__doc__, file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
