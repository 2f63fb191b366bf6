"""Tests of build_checks.py's reading of objdump's and dpkg-deb's output."""

import unittest

import build_checks

PE_HEADERS = """
Magic\t\t\t010b\t(PE32)
Subsystem\t\t00000003\t(Windows CUI)
\tDLL Name: KERNEL32.dll
\tDLL Name: msvcrt.dll
"""

DYNAMIC_SYMBOLS = """
00000000      DF *UND*\t00000000 (GLIBC_2.34) __clock_gettime64
00000000      DF *UND*\t00000000 (GLIBC_2.34) __localtime64_r
00000000      DF *UND*\t00000000 (GLIBC_2.1)  open64
00000000      DF *UND*\t00000000 (GLIBC_2.34) __fstat64_time64
00011000 g    DF .text\t00000010  Base        time
"""


class WindowsExeTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("console PE32 with system DLLs", PE_HEADERS, 32, []),
            ("PE32 taken for PE32+", PE_HEADERS, 64, ["not a 64-bit PE executable"]),
            ("GUI program", PE_HEADERS.replace("Windows CUI", "Windows GUI"), 32,
             ["not a console program"]),
            ("run-time DLL", PE_HEADERS + "\tDLL Name: libstdc++-6.dll\n", 32,
             ["imports libstdc++-6.dll"]),
        ]
        for name, headers, bits, expected in cases:
            with self.subTest(name):
                faults, _ = build_checks.windows_exe_faults(headers, bits)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)

    def test_unreadable_listing_is_broken(self):
        with self.assertRaises(build_checks.Broken):
            build_checks.windows_exe_faults("Magic 010b\n", 32)


class Time64Test(unittest.TestCase):
    def test_cases(self):
        # A symbol the program defines (time above) is no import.
        self.assertEqual(build_checks.time64_faults(DYNAMIC_SYMBOLS), [])
        narrow = DYNAMIC_SYMBOLS.replace("__clock_gettime64", "clock_gettime")
        self.assertEqual(build_checks.time64_faults(narrow), [
            "does not import __clock_gettime64",
            "imports 32-bit time or offset calls: clock_gettime"])
        with self.assertRaises(build_checks.Broken):
            build_checks.time64_faults("no symbols\n")


class DebTest(unittest.TestCase):
    FIELDS = {"Architecture": "armhf", "Depends": "libc6 (>= 2.34)"}

    def test_cases(self):
        files = list(build_checks.PACKAGE_FILES)
        cases = [
            ("as built", self.FIELDS, files, "kestrelmoor3_1.0.0-1_armhf.deb", 0),
            ("other architecture", dict(self.FIELDS, Architecture="arm64"), files,
             "kestrelmoor3_1.0.0-1_armhf.deb", 1),
            ("cross package in Depends", dict(self.FIELDS, Depends="libc6-armhf-cross (>= 2.34)"),
             files, "kestrelmoor3_1.0.0-1_armhf.deb", 1),
            ("extra file", self.FIELDS, files + ["./usr/lib/x.so"],
             "kestrelmoor3_1.0.0-1_armhf.deb", 1),
            ("name", self.FIELDS, files, "kestrelmoor3_1.0.0_armhf.deb", 1),
        ]
        for name, fields, listed, deb, count in cases:
            with self.subTest(name):
                faults = build_checks.deb_faults(fields, listed, "armhf", deb)
                self.assertEqual(len(faults), count, faults)


if __name__ == "__main__":
    unittest.main()
