#!/usr/bin/env python3
"""The scripts' reader of cmake/architectures.tsv, and what follows from a row.

    architectures.py foreign
        the processors of the rows other than this machine's own, one a line
        (a row is this machine's own when its programs have the ELF identity
        of the Python interpreter running now: machine, class, byte order)
    architectures.py binfmt QEMU
        the magic and the mask, as binfmt_misc's register line spells them
        (\\xHH), that match the programs of the row whose qemu column is QEMU
    architectures.py registered QEMU [BINFMT_DIR]
        exit 0 and print its name when an enabled binfmt_misc registration
        already handles those programs, else exit 1
    architectures.py native QEMU
        exit 0 when the kernel runs those programs itself, else exit 1

A QEMU that no row names ends as broken (the caller's fault); nothing
here needs a compiler.
"""

import errno
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from exit_statuses import BROKEN

TABLE = Path(__file__).resolve().parent.parent / "cmake" / "architectures.tsv"

# ELF header fields that binfmt_misc matches: e_ident (16 bytes), e_type,
# e_machine.
ELF_CLASS = {32: 1, 64: 2}
ELF_DATA = {"little": 1, "big": 2}
ET_EXEC = 2
# These two are the one pairing of architectures that the kernel may run
# side by side: 32-bit x86 programs on an x86-64 kernel, when it was built
# with IA-32 emulation. Only trying a program tells.
EM_386 = 3
EM_X86_64 = 62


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
            try:
                return subprocess.run([str(probe)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=60).returncode == 0
            except OSError as error:
                # ENOEXEC: the kernel does not know the format. Anything else
                # (a temporary folder mounted noexec) leaves the question open.
                if error.errno == errno.ENOEXEC:
                    return False
                raise OSError(error.errno, f"the 32-bit x86 probe could not be started: {error.strerror}") from error
    return False


def foreign_processors(rows, host):
    return [row["processor"] for row in rows if identity(row) != host]


def main(argv):
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return BROKEN
    command, arguments = argv[0], argv[1:]
    try:
        rows = read_table()
        if command == "foreign" and not arguments:
            print("\n".join(foreign_processors(rows, running_identity())))
            return 0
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
        print(f"architectures.py: {error}", file=sys.stderr)
        return BROKEN
    print(f"architectures.py: unknown command: {' '.join(argv)}", file=sys.stderr)
    return BROKEN


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
