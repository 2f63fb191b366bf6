"""The scripts' reader of the architecture table, the binfmt_misc patterns
and the compiler-free probe of native 32-bit x86."""

import struct
import subprocess
import tempfile
import textwrap
import unittest
from unittest import mock
from pathlib import Path

import architectures

FIXTURE_TABLE = textwrap.dedent("""\
    # A comment line that mentions processor    and is no header
    #
    # processor\ttriple\tdebian\tqemu\tbyte_order\tword_bits\telf_machine
    here\there-linux-gnu\there\there\tlittle\t64\t62
    wide\twide-linux-gnu\twide\twide\tbig\t64\t22
    narrow\tnarrow-linux-gnu\tnarrow\tnarrow\tlittle\t32\t3
    """)


def write(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


def header(elf_class, data, machine, elf_type=2, osabi=0):
    order = "<" if data == 1 else ">"
    return b"\x7fELF" + bytes([elf_class, data, 1, osabi]) + bytes(8) + struct.pack(order + "HH", elf_type, machine)


class TableTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.rows = architectures.read_table(write(self.folder, "table.tsv", FIXTURE_TABLE))

    def test_rows_by_column_name_and_by_qemu(self):
        self.assertEqual([row["processor"] for row in self.rows], ["here", "wide", "narrow"])
        self.assertEqual(architectures.row_by_qemu(self.rows, "wide")["byte_order"], "big")
        with self.assertRaises(architectures.TableError):
            architectures.row_by_qemu(self.rows, "nowhere")

    def test_a_short_row_is_an_error(self):
        path = write(self.folder, "short.tsv", FIXTURE_TABLE + "broken\tbroken-linux-gnu\n")
        with self.assertRaisesRegex(architectures.TableError, "a row needs 7 fields"):
            architectures.read_table(path)

    def test_foreign_rows_are_all_but_the_one_with_this_machines_identity(self):
        # Same machine number, other class: still foreign (32-bit on a 64-bit host).
        self.assertEqual(architectures.foreign_processors(self.rows, (62, 2, 1)), ["wide", "narrow"])
        self.assertEqual(architectures.foreign_processors(self.rows, (3, 1, 1)), ["here", "wide"])

    def test_the_real_table_reads_and_has_this_machine_once(self):
        rows = architectures.read_table()
        host = architectures.running_identity()
        self.assertEqual(len(rows) - len(architectures.foreign_processors(rows, host)), 1)


class BinfmtTest(unittest.TestCase):
    def test_each_rows_pattern_takes_its_programs_and_no_other_rows(self):
        rows = architectures.read_table()
        for row in rows:
            magic, mask = architectures.binfmt_magic_and_mask(row)
            entry = {"enabled": True, "offset": 0, "magic": magic, "mask": mask}
            machine, elf_class, data = architectures.identity(row)
            with self.subTest(row=row["processor"]):
                self.assertEqual((len(magic), len(mask)), (20, 20))
                # Executables, position-independent ones, any OS ABI byte.
                for program in (header(elf_class, data, machine), header(elf_class, data, machine, elf_type=3),
                                header(elf_class, data, machine, osabi=3)):
                    self.assertTrue(architectures.handles(entry, program))
                self.assertFalse(architectures.handles(entry, header(elf_class, data, machine, elf_type=1)))
                for other in rows:
                    if other is not row:
                        other_machine, other_class, other_data = architectures.identity(other)
                        self.assertFalse(architectures.handles(entry, header(other_class, other_data, other_machine)),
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
        cases = [
            ("the matching entry", {"qemu-wide": qemu_entry.format(machine=22)}, "qemu-wide"),
            ("a disabled entry", {"qemu-wide": qemu_entry.format(machine=22).replace("enabled", "disabled")}, None),
            ("another machine's entry", {"qemu-other": qemu_entry.format(machine=43)}, None),
            ("an extension entry and the control files",
             {"register": "", "status": "enabled\n", "exe": "enabled\ninterpreter /usr/bin/run\nextension .exe\n"},
             None),
        ]
        for title, files, expected in cases:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                for name, text in files.items():
                    write(folder, name, text)
                self.assertEqual(architectures.registration_for(row, folder), expected)


class I386ProbeTest(unittest.TestCase):
    def test_the_probe_is_a_static_32_bit_x86_program(self):
        program = architectures.i386_exit_program()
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
            probe.write_bytes(architectures.i386_exit_program())
            probe.chmod(0o700)
            try:
                status = subprocess.run([str(probe)], env={"PATH": "/nonexistent"}).returncode
            except OSError as error:
                self.skipTest(f"this kernel runs no 32-bit x86 programs: {error}")
        self.assertEqual(status, 0)

    def test_a_kernel_that_does_not_know_the_format_answers_no(self):
        # A program in a format no kernel runs stands for a kernel without
        # 32-bit x86: exec fails with ENOEXEC, which means "not native".
        row = {"elf_machine": "3", "word_bits": "32", "byte_order": "little"}
        with mock.patch.object(architectures, "running_identity", return_value=(62, 2, 1)), \
                mock.patch.object(architectures, "i386_exit_program", return_value=b"\x7fELF\x01not a program"):
            self.assertFalse(architectures.runs_natively(row))


if __name__ == "__main__":
    unittest.main()
