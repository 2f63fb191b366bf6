#!/usr/bin/env python3
"""Makes the saved disassembly listings that divide_check_test.py reads.

    make_listings.py                 compiles stand_in.cpp at -O2 with each
                                     compiler below, writes listings/NAME.txt
    make_listings.py --from EXECUTABLE --objdump OBJDUMP NAME
                                     trims the listing of a real build into
                                     listings/NAME.txt

Each listing keeps the functions that the check could take for the search
(any namespace's Run, or a name with Search or Trial) and main, and starts
with a comment line saying how it was made. The compilers come from
cmake/architectures.tsv (TRIPLE-g++ and TRIPLE-objdump of each row), the
Windows builds of cmake/windows.tsv, and this machine's g++ and clang++.
"""

import argparse
import os
import platform
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, os.pardir, os.pardir)
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import architectures  # noqa: E402  pylint: disable=wrong-import-position
import divide_check  # noqa: E402  pylint: disable=wrong-import-position

LISTINGS = os.path.join(HERE, "listings")
STAND_IN = os.path.join(HERE, "stand_in.cpp")


def table_rows():
    """Each row of the architectures table as a dict of its columns."""
    return architectures.read_table(divide_check.TABLE)


def windows_toolchains():
    """(processor, C++ compiler) of each Windows build of cmake/windows.tsv,
    whose compilers are TRIPLE-g++-win32 (cmake/toolchains/mingw-w64.cmake)."""
    return [(row["processor"], f"{row['triple']}-g++-win32")
            for row in architectures.read_table(architectures.WINDOWS_TABLE)]


def objdump_of(name, compiler):
    """TRIPLE-objdump beside TRIPLE-g++ (or TRIPLE-g++-win32); objdump for
    a compiler without a prefix; llvm-objdump where the name asks for it."""
    if name.endswith("-llvm-objdump"):
        return "llvm-objdump"
    match = re.match(r"^(.*)-g\+\+(?:-.*)?$", compiler)
    return f"{match.group(1)}-objdump" if match else "objdump"


def builds():
    """(listing name, processor, compiler, extra flags) of every stand-in."""
    native = platform.machine()
    made = [(f"{native}-g++", native, "g++", []), (f"{native}-clang++", native, "clang++", []),
            (f"{native}-g++-out-of-line", native, "g++", ["-DSTAND_IN_OUT_OF_LINE"]),
            # The objdump CMake picks beside clang.
            (f"{native}-clang++-llvm-objdump", native, "clang++", [])]
    for row in table_rows():
        if row["processor"] == native:
            continue
        divide_arch = row["divide_arch"]
        flags = [] if divide_arch == "-" else [f"-DSTAND_IN_DIVIDE_ARCH={divide_arch}"]
        made.append((f"{row['triple']}-g++", row["processor"], f"{row['triple']}-g++", flags))
        if flags:
            # Built for the baseline only: one search loop, which calls the
            # division routine.
            made.append((f"bad-{row['triple']}-g++-baseline-only", row["processor"],
                         f"{row['triple']}-g++", []))
        if row["word_bits"] == "32":
            # A 64-bit remainder, which 32-bit targets leave to a routine.
            made.append((f"bad-{row['triple']}-g++-64-bit-trial", row["processor"],
                         f"{row['triple']}-g++", ["-DSTAND_IN_TRIAL=long long"]))
    for processor, compiler in windows_toolchains():
        made.append((compiler, processor, compiler, []))
    made.append((f"bad-{native}-g++-no-search-function", native, "g++",
                 ["-DSTAND_IN_NAMESPACE=elsewhere"]))
    return made


def kept(name):
    own = divide_check.qualified_name(name).split("::")[-1]
    return own in ("Run", "main") or "Search" in own or "Trial" in own


def trim(listing):
    """The functions of the listing that kept() names, with its header."""
    out = []
    keep = True
    for line in listing.splitlines():
        match = re.match(r"^[0-9a-fA-F]+ <(.*)>:\s*$", line)
        if match:
            keep = kept(match.group(1))
        elif line.startswith("Disassembly of section"):
            keep = True
        if keep:
            out.append(line)
    return "\n".join(out).strip("\n") + "\n"


def disassemble(objdump, executable):
    return subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", executable], check=True,
                          capture_output=True, text=True).stdout


def write(name, how, listing):
    path = os.path.join(LISTINGS, f"{name}.txt")
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"# {how}\n")
        # The executable's path in objdump's header line is of no interest.
        out.write(re.sub(r"^\S+:(\s+file format)", r"program:\1", trim(listing), count=1,
                         flags=re.MULTILINE))
    print(f"wrote {os.path.relpath(path, ROOT)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", maxsplit=1)[0])
    parser.add_argument("--from", dest="executable")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("name", nargs="?")
    arguments = parser.parse_args()
    if arguments.executable:
        write(arguments.name, f"trimmed from {arguments.objdump} -d -C --no-show-raw-insn of "
              f"{arguments.executable}", disassemble(arguments.objdump, arguments.executable))
        return
    with tempfile.TemporaryDirectory() as folder:
        for name, _, compiler, flags in builds():
            executable = os.path.join(folder, name)
            command = [compiler, "-std=c++20", "-O2", *flags, "-o", executable, STAND_IN]
            subprocess.run(command, check=True)
            if not os.path.exists(executable):  # a Windows compiler adds .exe
                executable += ".exe"
            objdump = objdump_of(name, compiler)
            write(name, " ".join(["stand_in.cpp:", *command[:-3], "|", objdump,
                                  "-d -C --no-show-raw-insn"]), disassemble(objdump, executable))


if __name__ == "__main__":
    main()
