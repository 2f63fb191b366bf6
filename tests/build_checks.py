#!/usr/bin/env python3
"""Checks of a built executable or package that no run of it shows.

build_checks.py windows-exe --objdump OBJDUMP --word-bits 32|64 EXE
    EXE is a Windows console program of the PE format for that word size
    (PE32, PE32+) that imports no DLL beyond Windows' own, so that the C and
    C++ run-time libraries are linked in.
build_checks.py time64 --objdump OBJDUMP EXE
    A 32-bit Linux EXE reaches the C library's clock, time conversion and
    files through their 64-bit-time and 64-bit-offset entry points only.
build_checks.py deb --debian ARCH [--root ROOT] [--skip-file FILE] FOLDER
    FOLDER holds one .deb, which holds the installed layout for Debian
    architecture ARCH and depends on the C library alone; its executable,
    unpacked and run (with QEMU_LD_PREFIX=ROOT), lists the primes to 30.
    Skipped while FILE exists: it holds why such programs cannot run here.

Exit status (cmake/exit_statuses.env): passed, the check holds; failed, it
does not; skipped; broken, it could not be made.
One line says which, and why.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scripts"))
from exit_statuses import BROKEN, FAILED, PASSED, SKIPPED  # noqa: E402  pylint: disable=wrong-import-position

# DLLs that every Windows installation has.
SYSTEM_DLL = re.compile(r"^(kernel32|ntdll|msvcrt|ucrtbase|user32|advapi32|api-ms-win-[a-z0-9-]+)\.dll$")

# The 64-bit-time and 64-bit-offset calls the program needs, and the 32-bit
# ones it must not import.
TIME64_NEEDED = ("__clock_gettime64", "__localtime64_r", "open64", "__fstat64_time64")
TIME32_CALLS = frozenset(
    "clock_gettime localtime_r localtime gmtime_r mktime time gettimeofday open openat creat "
    "fstat stat lstat lseek ftruncate fopen __fxstat __xstat".split())

# Every file a .deb holds, in sorted order (scripts/check-packaging.sh reads
# this list too: `build_checks.py package-files`).
PACKAGE_FILES = ["./usr/bin/Kestrelmoor3", "./usr/share/doc/kestrelmoor3/README.md",
                 "./usr/share/doc/kestrelmoor3/changelog.Debian.gz",
                 "./usr/share/doc/kestrelmoor3/copyright",
                 "./usr/share/lintian/overrides/kestrelmoor3",
                 "./usr/share/man/man1/Kestrelmoor3.1.gz"]


class Broken(Exception):
    """The check could not be made."""


class Skipped(Exception):
    """The check cannot be made here."""


def run(command, **options):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        detail = getattr(error, "stderr", "") or ""
        raise Broken(f"{' '.join(command)} failed: {error} {detail.strip()}") from error


def windows_exe_faults(headers, word_bits):
    """What is wrong with the executable whose `objdump -p` output is headers."""
    faults = []
    magic = "010b" if word_bits == 32 else "020b"
    if not re.search(rf"^Magic\s+{magic}\s", headers, re.M):
        faults.append(f"not a {word_bits}-bit PE executable (expected magic {magic})")
    if not re.search(r"^Subsystem\s.*\(Windows CUI\)", headers, re.M):
        faults.append("not a console program")
    dlls = re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)
    if not dlls:
        raise Broken("no imported DLL found: objdump's output was not understood")
    faults += [f"imports {dll}, which is not part of Windows" for dll in dlls
               if not SYSTEM_DLL.match(dll.lower())]
    return faults, dlls


def time64_faults(dynamic_symbols):
    """What is wrong with the imports listed by `objdump -T`."""
    imported = {line.split()[-1] for line in dynamic_symbols.splitlines()
                if "*UND*" in line and line.split()}
    if not imported:
        raise Broken("no imported symbol found: objdump's output was not understood")
    faults = [f"does not import {name}" for name in TIME64_NEEDED if name not in imported]
    narrow = sorted(imported & TIME32_CALLS)
    if narrow:
        faults.append("imports 32-bit time or offset calls: " + " ".join(narrow))
    return faults


def deb_faults(fields, files, debian, name):
    """What is wrong with a .deb, from its control fields and file list."""
    faults = []
    if fields.get("Architecture") != debian:
        faults.append(f"is for {fields.get('Architecture')}, not {debian}")
    if not re.fullmatch(rf"kestrelmoor3_[^_]+-1_{re.escape(debian)}\.deb", name):
        faults.append(f"has an unexpected name {name}")
    if not re.fullmatch(r"libc6 \(>= 2\.[0-9]+\)", fields.get("Depends", "")):
        faults.append(f"has an unexpected Depends: {fields.get('Depends')}")
    if sorted(files) != PACKAGE_FILES:
        faults.append("holds other files: " + " ".join(sorted(files)))
    return faults


def control_fields(text):
    fields = {}
    for line in text.splitlines():
        if line and not line[0].isspace() and ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def check_windows_exe(arguments):
    faults, dlls = windows_exe_faults(run([arguments.objdump, "-p", arguments.file]),
                                      arguments.word_bits)
    return faults, f"a {arguments.word_bits}-bit console program, imports only: {' '.join(dlls)}"


def check_time64(arguments):
    faults = time64_faults(run([arguments.objdump, "-T", arguments.file]))
    return faults, "reads the clock and files with 64-bit time and offsets only"


def check_deb(arguments):
    try:
        debs = [name for name in os.listdir(arguments.file) if name.endswith(".deb")]
    except OSError as error:
        raise Broken(f"cannot list the folder: {error}") from error
    if len(debs) != 1:
        return [f"holds {len(debs)} .deb files, not one"], ""
    deb = os.path.join(arguments.file, debs[0])
    fields = control_fields(run(["dpkg-deb", "-f", deb]))
    files = [line.split()[5] for line in run(["dpkg-deb", "-c", deb]).splitlines()
             if line and not line.startswith("d")]
    faults = deb_faults(fields, files, arguments.debian, os.path.basename(deb))
    if faults:
        return faults, ""
    if arguments.skip_file and os.path.exists(arguments.skip_file):
        with open(arguments.skip_file, encoding="utf-8") as reason:
            raise Skipped(f"its executable is not run: {reason.read().strip()}")
    with tempfile.TemporaryDirectory() as unpacked:
        run(["dpkg-deb", "-x", deb, unpacked])
        environment = {"PATH": "/usr/bin:/bin"}
        if arguments.root:
            environment["QEMU_LD_PREFIX"] = arguments.root
        command = [os.path.join(unpacked, "usr/bin/Kestrelmoor3"), "out.txt", "30"]
        try:
            subprocess.run(command, cwd=unpacked, env=environment, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        except (OSError, subprocess.SubprocessError) as error:
            return [f"its executable does not run: {error}"], ""
        with open(os.path.join(unpacked, "out.txt"), "rb") as out:
            primes = out.read()
    if primes != b"".join(b"%d\r\n" % p for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29)):
        return ["its executable writes other primes"], ""
    return [], f"{debs[0]} runs; Depends: {fields['Depends']}"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="check", required=True)
    windows = commands.add_parser("windows-exe")
    windows.add_argument("--objdump", required=True)
    windows.add_argument("--word-bits", type=int, choices=(32, 64), required=True)
    time64 = commands.add_parser("time64")
    time64.add_argument("--objdump", required=True)
    deb = commands.add_parser("deb")
    deb.add_argument("--debian", required=True)
    deb.add_argument("--root", default="")
    deb.add_argument("--skip-file", default="")
    for command in (windows, time64, deb):
        command.add_argument("file")
    commands.add_parser("package-files")
    arguments = parser.parse_args(argv)
    if arguments.check == "package-files":
        print("\n".join(PACKAGE_FILES))
        return 0
    checks = {"windows-exe": check_windows_exe, "time64": check_time64, "deb": check_deb}
    try:
        faults, holds = checks[arguments.check](arguments)
    except Skipped as error:
        print(f"{arguments.file}: SKIPPED: {error}")
        return SKIPPED
    except Broken as error:
        print(f"{arguments.file}: BROKEN: {error}")
        return BROKEN
    if faults:
        print(f"{arguments.file}: FAILED: {'; '.join(faults)}")
        return FAILED
    print(f"{arguments.file}: {holds}")
    return PASSED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
