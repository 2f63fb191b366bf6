#!/usr/bin/env python3
"""The scripts' reader of the platform tables, cmake/architectures.tsv (the
Linux architectures) and cmake/windows.tsv (the Windows builds), and what
follows from their rows: the presets each row needs, the stages of the test
command.

    architectures.py stages
        the test command's stages that the tables give, in order, one a
        line as "STAGE PURPOSE" (its purpose in scripts/packages.tsv), each
        run as `cmake --workflow --preset STAGE`: every Windows build, every
        Windows build's Wine run, every Linux row other than this machine's
        own (a row is this machine's own when its programs have the ELF
        identity of the Python interpreter running now: machine, class,
        byte order)

Whether this machine runs a row's programs is Debian's arch-test's
(scripts/emulation.sh, scripts/packages.py).
"""

import struct
import sys
from pathlib import Path

from exit_statuses import BROKEN
from presets import by_name, inherited

TABLE = Path(__file__).resolve().parent.parent / "cmake" / "architectures.tsv"
WINDOWS_TABLE = TABLE.with_name("windows.tsv")

# The ELF header's class and byte order bytes (e_ident[4], e_ident[5]).
ELF_CLASS = {32: 1, 64: 2}
ELF_DATA = {"little": 1, "big": 2}


class TableError(Exception):
    pass


def read_table(path=TABLE):
    """The table's rows, each a dict from column name to text."""
    return parse_table(Path(path).read_text(encoding="utf-8"), path)


def parse_table(text, path="the architecture table"):
    """The rows of the table's text, each a dict from column name to text;
    `path` names the table in errors."""
    rows = []
    columns = None
    for line in text.splitlines():
        if not line.strip():
            continue
        if line.startswith("#"):
            # The last comment line that lists the columns names them.
            words = line[1:].split()
            if words and words[0] == "processor" and len(words) > 1 and "\t" in line:
                columns = words
            continue
        if columns is None:
            raise TableError(f"{path}: no column header line before the first row")
        fields = [field for field in line.split("\t") if field != ""]
        if len(fields) != len(columns):
            raise TableError(f"{path}: a row needs {len(columns)} fields: {line}")
        rows.append(dict(zip(columns, fields)))
    return rows


def row_by_qemu(rows, qemu):
    for row in rows:
        if row["qemu"] == qemu:
            return row
    raise TableError(f"no row of {TABLE.name} has the qemu name {qemu!r}")


def identity(row):
    """(machine, class, byte order) as an ELF header holds them."""
    return (int(row["elf_machine"]), ELF_CLASS[int(row["word_bits"])], ELF_DATA[row["byte_order"]])


def header_identity(header):
    """(machine, class, byte order) read from the first 20 bytes of an ELF file."""
    if len(header) < 20 or header[:4] != b"\x7fELF" or header[5] not in (1, 2):
        raise ValueError("not an ELF header")
    order = "<" if header[5] == 1 else ">"
    (machine,) = struct.unpack(order + "H", header[18:20])
    return (machine, header[4], header[5])


def running_identity():
    """The ELF identity of the program running now, which this kernel runs."""
    with open("/proc/self/exe", "rb") as executable:
        return header_identity(executable.read(20))


def linux_presets(row, host):
    """{role: name} of the presets that build, test and package a Linux row:
    this machine's own row through the native presets (its package built by
    the plain release build), any other through those named after its
    processor. "package_workflow" is the workflow preset that makes its
    .deb."""
    if identity(row) == host:
        return {"configure": "test", "build": "test", "test": "test", "workflow": "test",
                "package_configure": "release", "package_build": "release", "package": "deb",
                "package_workflow": "package"}
    name = f"linux-{row['processor']}"
    return {"configure": name, "build": name, "test": name, "workflow": name, "package_configure": name,
            "package_build": name, "package": f"deb-{name}", "package_workflow": f"package-{name}"}


def windows_presets(row):
    """{role: name} of the presets that build, test and package a Windows
    row, its zip's workflow ("package_workflow") and its Wine run ("wine",
    a configure, build, test and workflow preset of that name)."""
    name = f"windows-{row['processor']}"
    return {"configure": name, "build": name, "test": name, "workflow": name, "package_configure": name,
            "package_build": name, "package": f"zip-{name}", "package_workflow": f"package-{name}",
            "wine": row["wine_preset"]}


# The purpose (scripts/packages.tsv) of each kind of stage the tables give;
# a Wine run's purpose is its preset's name.
WINDOWS_PURPOSE = "windows"
LINUX_CROSS_PURPOSE = "linux-cross"


def stages(rows, windows_rows, host):
    """[(stage, purpose)] of the stages the tables give, each a workflow
    preset, in the test command's order."""
    return ([(windows_presets(row)["workflow"], WINDOWS_PURPOSE) for row in windows_rows]
            + [(windows_presets(row)["wine"], windows_presets(row)["wine"]) for row in windows_rows]
            + [(linux_presets(row, host)["workflow"], LINUX_CROSS_PURPOSE)
               for row in rows if identity(row) != host])


# The presets of a row's set ({role: name}), each of its kind and, but for
# a configure preset, building with the configure preset of the role named;
# and its workflows, each as its steps (type, role).
_PRESETS = [("configure", "configurePresets", None), ("build", "buildPresets", "configure"),
            ("test", "testPresets", "configure"), ("package_configure", "configurePresets", None),
            ("package_build", "buildPresets", "package_configure"),
            ("package", "packagePresets", "package_configure")]
_WORKFLOWS = {
    "workflow": [("configure", "configure"), ("build", "build"), ("test", "test")],
    "package_workflow": [("configure", "package_configure"), ("build", "package_build"), ("package", "package")],
}


def _preset_set_faults(presets, names, key_variable, processor):
    """What is missing or wrong in one row's set of presets ({role: name},
    the roles it has), and whether its configure preset sets key_variable
    to the row's processor (None: nothing to check)."""
    faults = []
    for role, kind, configure_role in _PRESETS:
        name = names.get(role)
        if name is None:
            continue
        if name not in by_name(presets, kind):
            faults.append(f"no {kind[:-len('Presets')]} preset {name}")
        elif configure_role and inherited(presets, kind, name, "configurePreset") != names[configure_role]:
            faults.append(f"{kind[:-len('Presets')]} preset {name} does not build with configure preset "
                          f"{names[configure_role]}")
    for role, steps in _WORKFLOWS.items():
        name = names.get(role)
        if name is None:
            continue
        preset = by_name(presets, "workflowPresets").get(name)
        wanted = [{"type": step, "name": names[step_role]} for step, step_role in steps]
        if preset is None:
            faults.append(f"no workflow preset {name}")
        elif preset.get("steps") != wanted:
            faults.append(f"workflow preset {name} does not run "
                          + ", ".join(f"{step['type']} {step['name']}" for step in wanted))
    if key_variable and names["configure"] in by_name(presets, "configurePresets"):
        value = inherited(presets, "configurePresets", names["configure"], "cacheVariables", key_variable)
        if value != processor:
            faults.append(f"configure preset {names['configure']} sets {key_variable} to {value!r}, "
                          f"not {processor!r}")
    # A preset in two roles (a cross row's build is also its package's) is
    # named once.
    return list(dict.fromkeys(faults))


def preset_faults(presets, rows, windows_rows, host):
    """Each row of the tables whose presets are missing or do not build
    that row, with what is wrong: a configure, build, test, workflow and
    package preset and the package workflow for every Linux and Windows
    row, and each Windows row's Wine run (configure, build, test and
    workflow of one name). And each configure preset that names a row that
    the tables lack."""
    faults = []
    for row in rows:
        native = identity(row) == host
        faults += [f"{row['processor']} (Linux): {fault}" for fault in _preset_set_faults(
            presets, linux_presets(row, host), None if native else "KESTRELMOOR3_CROSS_PROCESSOR",
            row["processor"])]
    for row in windows_rows:
        names = windows_presets(row)
        faults += [f"{row['processor']} (Windows): {fault}" for fault in _preset_set_faults(
            presets, names, "KESTRELMOOR3_MINGW_PROCESSOR", row["processor"])]
        wine = dict.fromkeys(["configure", "build", "test", "workflow"], names["wine"])
        faults += [f"{row['processor']} (Wine): {fault}" for fault in _preset_set_faults(
            presets, wine, "KESTRELMOOR3_WINDOWS_PROCESSOR", row["processor"])]
    rows_of = {"KESTRELMOOR3_CROSS_PROCESSOR": {row["processor"] for row in rows},
               "KESTRELMOOR3_MINGW_PROCESSOR": {row["processor"] for row in windows_rows},
               "KESTRELMOOR3_WINDOWS_PROCESSOR": {row["processor"] for row in windows_rows}}
    for preset in presets.get("configurePresets", []):
        if preset.get("hidden"):
            continue
        for variable, processors in rows_of.items():
            value = inherited(presets, "configurePresets", preset["name"], "cacheVariables", variable)
            if value is not None and value not in processors:
                faults.append(f"configure preset {preset['name']}: {variable} {value!r} is no row of the tables")
    return faults


def main(argv):
    try:
        if argv == ["stages"]:
            print("\n".join(f"{stage} {purpose}"
                            for stage, purpose in stages(read_table(), read_table(WINDOWS_TABLE),
                                                         running_identity())))
            return 0
    # Only where cmake/architectures.tsv or cmake/windows.tsv cannot be read: the tests
    # do not spoil the checkout; the readers' errors are tested in test_architectures.py.
    except (TableError, OSError, ValueError, KeyError) as error:  # pragma: no cover - see above
        print(f"architectures.py: {error}", file=sys.stderr)
        return BROKEN
    print(f"architectures.py: unknown command: {' '.join(argv)}" if argv else __doc__.strip(), file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
