"""Whether this machine runs a row's programs: the binfmt_misc patterns and
registrations, and the compiler-free probe of native 32-bit x86."""

import struct
import subprocess
import tempfile
import textwrap
import unittest
from unittest import mock
from pathlib import Path

import architectures
import binfmt


def write(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


def header(elf_class, data, machine, elf_type=2, osabi=0):
    order = "<" if data == 1 else ">"
    return b"\x7fELF" + bytes([elf_class, data, 1, osabi]) + bytes(8) + struct.pack(order + "HH", elf_type, machine)


class BinfmtTest(unittest.TestCase):
    def test_each_rows_pattern_takes_its_programs_and_no_other_rows(self):
        rows = architectures.read_table()
        for row in rows:
            magic, mask = binfmt.binfmt_magic_and_mask(row)
            entry = {"enabled": True, "offset": 0, "magic": magic, "mask": mask}
            machine, elf_class, data = architectures.identity(row)
            with self.subTest(row=row["processor"]):
                self.assertEqual((len(magic), len(mask)), (20, 20))
                # Executables, position-independent ones, any OS ABI byte.
                for program in (header(elf_class, data, machine), header(elf_class, data, machine, elf_type=3),
                                header(elf_class, data, machine, osabi=3)):
                    self.assertTrue(binfmt.handles(entry, program))
                self.assertFalse(binfmt.handles(entry, header(elf_class, data, machine, elf_type=1)))
                for other in rows:
                    if other is not row:
                        other_machine, other_class, other_data = architectures.identity(other)
                        self.assertFalse(binfmt.handles(entry, header(other_class, other_data, other_machine)),
                                         other["processor"])

    def test_registrations_already_there(self):
        # An entry as the kernel prints it; its mask ignores the OS ABI byte.
        qemu_entry = textwrap.dedent("""\
            enabled
            interpreter /usr/bin/qemu-wide-static
            flags: F
            offset 0
            magic 7f454c460202010000000000000000000002{machine:04x}
            mask ffffffffffffff00fffffffffffffffffffeffff
            """)
        row = {"elf_machine": "22", "word_bits": "64", "byte_order": "big"}
        unmasked = qemu_entry.format(machine=22).replace("mask ffffffffffffff00fffffffffffffffffffeffff\n", "")
        cases = [
            ("the matching entry", {"qemu-wide": qemu_entry.format(machine=22)}, "qemu-wide"),
            ("a disabled entry", {"qemu-wide": qemu_entry.format(machine=22).replace("enabled", "disabled")}, None),
            ("another machine's entry", {"qemu-other": qemu_entry.format(machine=43)}, None),
            # An entry registered without a mask, which the kernel prints
            # without a mask line: every byte of the magic is compared.
            ("an entry without a mask", {"qemu-wide": unmasked}, "qemu-wide"),
            ("an entry without a mask, for another OS ABI byte",
             {"qemu-wide": unmasked.replace("magic 7f454c46020201000", "magic 7f454c46020201030")}, None),
            ("an entry whose magic lies past the program's first bytes",
             {"qemu-wide": qemu_entry.format(machine=22).replace("offset 0", "offset 8")}, None),
            ("an entry it cannot read", {"qemu-bad": "enabled\nmagic 7f45zz\n"}, None),
            ("an extension entry and the control files",
             {"register": "", "status": "enabled\n", "exe": "enabled\ninterpreter /usr/bin/run\nextension .exe\n"},
             None),
        ]
        for title, files, expected in cases:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                for name, text in files.items():
                    write(folder, name, text)
                self.assertEqual(binfmt.registration_for(row, folder), expected)
        # Where binfmt_misc is not mounted there is no folder: nothing registered.
        self.assertIsNone(binfmt.registration_for(row, "/nonexistent/binfmt_misc"))


class I386ProbeTest(unittest.TestCase):
    def test_the_probe_is_a_static_32_bit_x86_program(self):
        program = binfmt.i386_exit_program()
        self.assertEqual(architectures.header_identity(program[:20]), (3, 1, 1))
        entry, phoff = struct.unpack("<II", program[24:32])
        p_type, p_offset, p_vaddr, _, p_filesz, p_memsz = struct.unpack("<IIIIII", program[phoff:phoff + 24])
        self.assertEqual((p_type, p_offset, p_filesz, p_memsz), (1, 0, len(program), len(program)))
        self.assertTrue(p_vaddr <= entry < p_vaddr + p_filesz)

    def test_the_probe_runs_and_exits_0_where_the_kernel_runs_32_bit_x86(self):
        if architectures.running_identity() != (62, 2, 1):
            self.skipTest("the probe answers only on an x86-64 kernel")
        with tempfile.TemporaryDirectory() as folder:
            probe = write(folder, "probe", "")
            probe.write_bytes(binfmt.i386_exit_program())
            probe.chmod(0o700)
            try:
                status = subprocess.run([str(probe)], env={"PATH": "/nonexistent"}).returncode
            except OSError as error:
                self.skipTest(f"this kernel runs no 32-bit x86 programs: {error}")
        self.assertEqual(status, 0)

    def test_the_kernels_own_programs_run_and_other_machines_do_not(self):
        rows = {row["processor"]: row for row in architectures.read_table()}
        host = next(row for row in rows.values() if architectures.identity(row) == architectures.running_identity())
        self.assertTrue(binfmt.runs_natively(host))
        # No kernel here runs IBM Z programs itself.
        self.assertFalse(binfmt.runs_natively(rows["s390x"]))

    def test_a_kernel_that_does_not_know_the_format_answers_no(self):
        # A program in a format no kernel runs stands for a kernel without
        # 32-bit x86: exec fails with ENOEXEC, which means "not native".
        row = {"elf_machine": "3", "word_bits": "32", "byte_order": "little"}
        with mock.patch.object(binfmt, "running_identity", return_value=(62, 2, 1)), \
                mock.patch.object(binfmt, "i386_exit_program", return_value=b"\x7fELF\x01not a program"):
            self.assertFalse(binfmt.runs_natively(row))


if __name__ == "__main__":
    unittest.main()
