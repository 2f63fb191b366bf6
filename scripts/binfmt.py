#!/usr/bin/env python3
"""Whether this machine runs the programs of a row of cmake/architectures.tsv:
binfmt_misc's registrations, and a probe of the one pairing of architectures
that a kernel may run side by side. scripts/emulation.sh asks it.

    binfmt.py binfmt QEMU
        the magic and the mask, as binfmt_misc's register line spells them
        (\\xHH), that match the programs of the row whose qemu column is QEMU
    binfmt.py registered QEMU [BINFMT_DIR]
        exit 0 and print its name when an enabled binfmt_misc registration
        already handles those programs, else exit 1
    binfmt.py native QEMU
        exit 0 when the kernel runs those programs itself, else exit 1

A QEMU that no row names ends as broken (the caller's fault); nothing here
needs a compiler.
"""

import errno
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from architectures import TableError, identity, read_table, row_by_qemu, running_identity
from exit_statuses import BROKEN

# ELF header fields that binfmt_misc matches: e_ident (16 bytes), e_type,
# e_machine.
ET_EXEC = 2
# These two are the one pairing of architectures that the kernel may run
# side by side: 32-bit x86 programs on an x86-64 kernel, when it was built
# with IA-32 emulation. Only trying a program tells.
EM_386 = 3
EM_X86_64 = 62


def binfmt_magic_and_mask(row):
    """The 20 bytes at offset 0 that the row's programs start with, and the
    mask over them: class, byte order, version; the OS ABI byte and e_type's
    lowest bit are free (executables and position-independent ones); the
    machine."""
    machine, elf_class, data = identity(row)
    order = "<" if data == 1 else ">"
    magic = b"\x7fELF" + bytes([elf_class, data, 1, 0]) + bytes(8) + struct.pack(order + "HH", ET_EXEC, machine)
    type_mask = struct.pack(order + "H", 0xFFFE)
    mask = b"\xff" * 7 + b"\x00" + b"\xff" * 8 + type_mask + b"\xff\xff"
    return magic, mask


def escaped(data):
    return "".join(f"\\x{byte:02x}" for byte in data)


def parse_registration(text):
    """An entry of /proc/sys/fs/binfmt_misc as a dict: enabled, offset,
    magic and mask (bytes); None for an extension-matching entry."""
    entry = {"enabled": False, "offset": 0, "magic": None, "mask": None}
    for line in text.splitlines():
        key, _, value = line.partition(" ")
        if line.strip() == "enabled":
            entry["enabled"] = True
        elif key == "offset":
            entry["offset"] = int(value)
        elif key == "magic":
            entry["magic"] = bytes.fromhex(value.strip())
        elif key == "mask":
            entry["mask"] = bytes.fromhex(value.strip())
    if entry["magic"] is None:
        return None
    if entry["mask"] is None:
        entry["mask"] = b"\xff" * len(entry["magic"])
    return entry


def handles(entry, header):
    """True when the registration would take a program that starts with header."""
    if entry is None or not entry["enabled"]:
        return False
    start = entry["offset"]
    if start + len(entry["magic"]) > len(header):
        return False
    return all(
        header[start + i] & mask == magic & mask
        for i, (magic, mask) in enumerate(zip(entry["magic"], entry["mask"]))
    )


def registration_for(row, folder):
    """The name of an enabled registration in folder that handles the row's
    programs, or None."""
    header, _ = binfmt_magic_and_mask(row)
    folder = Path(folder)
    if not folder.is_dir():
        return None
    for entry in sorted(folder.iterdir()):
        if entry.name in ("register", "status"):
            continue
        try:
            parsed = parse_registration(entry.read_text(encoding="ascii", errors="replace"))
        except (OSError, ValueError):
            continue
        if handles(parsed, header):
            return entry.name
    return None


def i386_exit_program():
    """A complete static 32-bit x86 Linux program that ends with exit(0)
    through int 0x80: an ELF header, one loadable segment, seven bytes of code.
    Assembled by hand, so that telling whether the kernel runs 32-bit x86
    needs no compiler."""
    base = 0x08048000
    header_size, segment_header_size = 52, 32
    code = bytes(
        [
            0x31, 0xDB,  # xor %ebx, %ebx   (status 0)
            0x31, 0xC0,  # xor %eax, %eax
            0x40,  # inc %eax         (1: exit)
            0xCD, 0x80,  # int $0x80
        ]
    )
    size = header_size + segment_header_size + len(code)
    entry = base + header_size + segment_header_size
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
    elf_header = ident + struct.pack(
        "<HHIIIIIHHHHHH", ET_EXEC, EM_386, 1, entry, header_size, 0, 0, header_size, segment_header_size, 1, 0, 0, 0
    )
    PT_LOAD, PF_X, PF_R = 1, 1, 4
    segment = struct.pack("<IIIIIIII", PT_LOAD, 0, base, base, size, size, PF_R | PF_X, 0x1000)
    return elf_header + segment + code


def runs_natively(row):
    """True when this kernel runs the row's programs itself. Call it only
    where no binfmt_misc registration handles them, or it answers for that."""
    host = running_identity()
    wanted = identity(row)
    if wanted == host:
        return True
    if wanted == (EM_386, 1, 1) and host == (EM_X86_64, 2, 1):
        with tempfile.TemporaryDirectory() as folder:
            probe = Path(folder) / "probe"
            probe.write_bytes(i386_exit_program())
            probe.chmod(0o700)
            # No timeout: the probe ends at its first instruction, and a
            # timed wait fails with EINVAL under libfaketime with the clock
            # moved on (the release's second build runs so).
            try:
                return subprocess.run([str(probe)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL).returncode == 0
            except OSError as error:
                # ENOEXEC: the kernel does not know the format. Anything else
                # (a temporary folder mounted noexec) leaves the question open.
                if error.errno == errno.ENOEXEC:
                    return False
                # Only where the kernel refuses the probe otherwise than for an unknown format: a
                # noexec /tmp, which the tests do not remount.
                raise OSError(error.errno, f"the 32-bit x86 probe could not be started: {error.strerror}") from error  # pragma: no cover
    return False


def main(argv):
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return BROKEN
    command, arguments = argv[0], argv[1:]
    try:
        rows = read_table()
        if command == "binfmt" and len(arguments) == 1:
            magic, mask = binfmt_magic_and_mask(row_by_qemu(rows, arguments[0]))
            print(escaped(magic), escaped(mask))
            return 0
        if command == "registered" and len(arguments) in (1, 2):
            folder = arguments[1] if len(arguments) == 2 else "/proc/sys/fs/binfmt_misc"
            name = registration_for(row_by_qemu(rows, arguments[0]), folder)
            if name is None:
                return 1
            print(name)
            return 0
        if command == "native" and len(arguments) == 1:
            return 0 if runs_natively(row_by_qemu(rows, arguments[0])) else 1
    except (TableError, OSError, ValueError, KeyError, subprocess.TimeoutExpired) as error:
        print(f"binfmt.py: {error}", file=sys.stderr)
        return BROKEN
    print(f"binfmt.py: unknown command: {' '.join(argv)}", file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
