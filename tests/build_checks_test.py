"""Tests of build_checks.py's reading of objdump's and dpkg-deb's output."""

import gzip
import os
import shutil
import subprocess
import tempfile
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
    FIELDS = {"Package": "kestrelmoor3", "Version": "1.0.0-1", "Architecture": "armhf",
              "Depends": "libc6 (>= 2.34)"}
    NAME = "kestrelmoor3_1.0.0-1_armhf.deb"

    def test_cases(self):
        files = list(build_checks.DEB_FILES)
        cases = [
            ("as built", self.FIELDS, files, self.NAME, 0),
            ("other architecture", dict(self.FIELDS, Architecture="arm64"), files, self.NAME, 1),
            ("other version", dict(self.FIELDS, Version="1.0.0-2"), files, self.NAME, 1),
            ("cross package in Depends", dict(self.FIELDS, Depends="libc6-armhf-cross (>= 2.34)"),
             files, self.NAME, 1),
            ("extra file", self.FIELDS, files + ["usr/lib/x.so"], self.NAME, 1),
            ("missing file", self.FIELDS, files[1:], self.NAME, 1),
            ("name", self.FIELDS, files, "kestrelmoor3_1.0.0_armhf.deb", 1),
        ]
        for name, fields, listed, deb, count in cases:
            with self.subTest(name):
                faults = build_checks.deb_faults(fields, listed, "armhf", "1.0.0-1", deb)
                self.assertEqual(len(faults), count, faults)


class InstallTest(unittest.TestCase):
    def test_a_plain_install_holds_no_packaging_file(self):
        installed = ["bin/Kestrelmoor3", "share/doc/kestrelmoor3/README.ja.md",
                     "share/doc/kestrelmoor3/README.md", "share/doc/kestrelmoor3/copyright",
                     "share/man/ja/man1/Kestrelmoor3.1.gz", "share/man/man1/Kestrelmoor3.1.gz"]
        cases = [
            ("as installed", installed, 0),
            ("with the lintian override", installed + ["share/lintian/overrides/kestrelmoor3"], 1),
            ("with the Debian changelog", installed + ["share/doc/kestrelmoor3/changelog.Debian.gz"], 1),
            ("without the Japanese manual page", installed[:4] + installed[5:], 1),
        ]
        for name, files, count in cases:
            with self.subTest(name):
                self.assertEqual(len(build_checks.install_faults(files)), count)


class ZipTest(unittest.TestCase):
    def test_cases(self):
        folder = "kestrelmoor3-1.0.0-win32/"
        entries = [folder] + [folder + name for name in build_checks.ZIP_FILES]
        cases = [
            ("as built", entries, 32, "kestrelmoor3-1.0.0-win32.zip", 0),
            ("64-bit name for a 32-bit build", entries, 64, "kestrelmoor3-1.0.0-win32.zip", 3),
            ("file outside the folder", entries + ["x.dll"], 32, "kestrelmoor3-1.0.0-win32.zip", 1),
            ("missing licence", [e for e in entries if not e.endswith("LICENSE.txt")], 32,
             "kestrelmoor3-1.0.0-win32.zip", 1),
        ]
        for name, listed, bits, archive, count in cases:
            with self.subTest(name):
                faults = build_checks.zip_faults(listed, bits, "1.0.0", archive)
                self.assertEqual(len(faults), count, faults)


def installed_libc6_shlibs():
    architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                  text=True).stdout.strip()
    path = subprocess.run(["dpkg-query", "--control-path", f"libc6:{architecture}", "shlibs"],
                          check=True, capture_output=True, text=True).stdout.strip()
    with open(path, encoding="utf-8") as shlibs:
        return shlibs.read()


class NeededTest(unittest.TestCase):
    """Against real programs of this machine, as objdump lists them, and the
    installed libc6's shlibs file."""

    def needed_faults(self, program):
        headers = subprocess.run(["objdump", "-p", program], check=True, capture_output=True,
                                 text=True).stdout
        return build_checks.needed_faults(headers, installed_libc6_shlibs())

    def test_programs(self):
        self.assertEqual(self.needed_faults(shutil.which("true")), [])
        # dpkg needs libraries of other packages beside the C library.
        faults = self.needed_faults(shutil.which("dpkg"))
        self.assertTrue(faults and all("libc6 does not provide" in fault for fault in faults), faults)
        self.assertFalse(any("libc.so.6" in fault for fault in faults), faults)

    def test_unreadable_listing_is_broken(self):
        with self.assertRaises(build_checks.Broken):
            build_checks.needed_faults("no headers\n", installed_libc6_shlibs())


PAGE = """.TH Kestrelmoor3 1 2024-03-05 "Kestrelmoor3 1.0.0"
.SH NAME
Kestrelmoor3 \\- lists primes
.SH EXAMPLE
.nf
Tolvane6(100) kaishi 3/5/24 9:07:03 am
.fi
"""


class ManualTest(unittest.TestCase):
    """A small page rendered by the real groff and man."""

    MANUAL = build_checks.Manual({"C": "Tolvane6(100) kaishi 3/5/24 9:07:03 am"})

    def faults(self, page, version="1.0.0"):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Kestrelmoor3.1.gz")
            with gzip.open(path, "wt", encoding="utf-8") as out:
                out.write(page)
            return build_checks.manual_faults(path, version, self.MANUAL)

    def test_cases(self):
        cases = [
            ("as written", PAGE, "1.0.0", []),
            ("other version", PAGE, "1.0.1", ["no footer with version 1.0.1"]),
            ("unreplaced variable", PAGE.replace("1.0.0", "@PROJECT_VERSION@"), "1.0.0",
             ["unreplaced @PROJECT_VERSION@", "no footer"]),
            ("undefined macro", PAGE + ".XY\n", "1.0.0",
             ["groff -ww -man  reports", "groff -ww -man -Tutf8", "groff -ww -man -Tascii",
              "man under C reports"]),
            ("example missing", PAGE.replace("kaishi", "start"), "1.0.0", ["no line Tolvane6"]),
        ]
        for name, page, version, expected in cases:
            with self.subTest(name):
                faults = self.faults(page, version)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, part in zip(faults, expected):
                    self.assertIn(part, fault)

    def test_a_page_for_utf8_alone_is_rendered_there_alone(self):
        japanese = build_checks.Manual({"C.UTF-8": "Tolvane6(100) 開始"}, devices=(("-Tutf8",),))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Kestrelmoor3.1.gz")
            with gzip.open(path, "wt", encoding="utf-8") as out:
                out.write(PAGE.replace("kaishi", "開始") + ".XY\n")
            faults = build_checks.manual_faults(path, "1.0.0", japanese)
        self.assertEqual(len(faults), 2, faults)
        self.assertIn("groff -ww -man -Tutf8 reports", faults[0])
        self.assertIn("man under C.UTF-8 reports", faults[1])

    def test_not_gzip(self):
        with tempfile.NamedTemporaryFile(suffix=".gz") as page:
            page.write(b"plain")
            page.flush()
            self.assertIn("gzip", build_checks.manual_faults(page.name, "1.0.0", self.MANUAL)[0])


if __name__ == "__main__":
    unittest.main()
