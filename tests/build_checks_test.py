"""Tests of build_checks.py's reading of objdump's and dpkg-deb's output."""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import build_checks

PE_HEADERS = """
Characteristics 0x106
\texecutable
\tline numbers stripped
\t32 bit words

Magic\t\t\t010b\t(PE32)
Subsystem\t\t00000003\t(Windows CUI)
DllCharacteristics\t00000160
\t\t\t\t\tHIGH_ENTROPY_VA
\t\t\t\t\tDYNAMIC_BASE
\t\t\t\t\tNX_COMPAT
SizeOfStackReserve\t00200000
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
            ("fixed address", PE_HEADERS.replace("\t\t\t\t\tDYNAMIC_BASE\n", ""), 32,
             ["lacks DYNAMIC_BASE"]),
            ("executable data", PE_HEADERS.replace("\t\t\t\t\tNX_COMPAT\n", ""), 32,
             ["lacks NX_COMPAT"]),
            ("low entropy on PE32+", PE_HEADERS.replace("010b\t(PE32)", "020b\t(PE32+)")
             .replace("\t\t\t\t\tHIGH_ENTROPY_VA\n", ""), 64, ["lacks HIGH_ENTROPY_VA"]),
            ("relocations stripped", PE_HEADERS.replace("\texecutable\n", "\trelocations stripped\n"), 32,
             ["has its relocations stripped"]),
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


# A program with a local array that a string is copied into: the stack
# protector guards its frame, FORTIFY turns the copy into __strcpy_chk; and
# a frame of more than a page, which stack-clash protection probes.
HARDENING_PROGRAM = """
#include <cstdio>
#include <cstring>
int main(int, char** argv) {
  char name[16];
  std::strcpy(name, argv[0]);
  std::puts(name);
  char line[5000];
  if (std::fgets(line, sizeof line, stdin)) std::puts(line);
}
"""
# A frame of exactly one page, 0x1000 bytes: the array's 4080, the stack
# protector's guard and alignment.
PAGE_FRAME_PROGRAM = """
#include <cstdio>
int main() {
  char line[4080];
  if (std::fgets(line, sizeof line, stdin)) std::puts(line);
}
"""
HARDENED = ("-O2", "-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-fcf-protection",
            "-fstack-clash-protection", "-fPIE", "-pie", "-Wl,-z,relro", "-Wl,-z,now")


class HardeningTest(unittest.TestCase):
    """The real hardening-check and objdump on small programs built here
    with g++, hardened and with flags left out."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()  # pylint: disable=consider-using-with
        cls.source = os.path.join(cls.folder.name, "program.cpp")
        with open(cls.source, "w", encoding="utf-8") as out:
            out.write(HARDENING_PROGRAM)
        cls.start_file = subprocess.run(["g++", "-print-file-name=Scrt1.o"], capture_output=True, text=True,
                                        check=True).stdout.strip()
        # An object that carries the IBT and SHSTK property, as a start file
        # built for it would.
        cls.marked_start_file = os.path.join(cls.folder.name, "marked.o")
        subprocess.run(["gcc", "-c", "-fcf-protection", "-x", "c", "-o", cls.marked_start_file, "-"],
                       input="int marked;\n", text=True, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def build(self, *left_out, extra=()):
        program = os.path.join(self.folder.name, "program" + "".join(left_out + extra))
        if not os.path.exists(program):
            subprocess.run(["g++", *[flag for flag in HARDENED if flag not in left_out], *extra, "-o",
                            program, self.source], check=True)
        return program

    def faults(self, program, start_file):
        return build_checks.hardening_faults("hardening-check", "objdump", program, start_file)[0]

    def test_what_is_left_out_is_named(self):
        # The hardened program is marked for IBT and SHSTK only where the C
        # library's start file is (not on Debian 12).
        hardened = self.build()
        marked = build_checks.carries_ibt_and_shstk(
            subprocess.run(["readelf", "-n", hardened], capture_output=True, text=True, check=True).stdout)
        cases = [
            ("hardened", (), self.start_file, []),
            ("lazy binding", ("-Wl,-z,now",), self.start_file, ["hardening-check: Immediate binding: no"]),
            ("no stack protector, no FORTIFY", ("-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"),
             self.start_file,
             ["hardening-check: Stack protected: no", "hardening-check: Fortify Source functions: no"]),
            ("no PIE", ("-fPIE", "-pie"), self.start_file, ["hardening-check: Position Independent Executable: no"]),
            ("no control-flow protection", ("-fcf-protection",), self.start_file,
             (["hardening-check: Control flow integrity: no"] if marked else [])
             + ["main begins with no endbr instruction"]),
            ("a page-sized frame unprobed", ("-fstack-clash-protection",), self.start_file,
             ["a frame of a page or more allocated without a probe at "]),
            # Another processor's build: the x86 checks are not made.
            ("not x86", ("-fcf-protection", "-fstack-clash-protection"), "", []),
            ("a marked start file", (), self.marked_start_file,
             [] if marked else ["hardening-check: Control flow integrity: no"]),
        ]
        for name, left_out, start_file, expected in cases:
            with self.subTest(name):
                program = self.build(*left_out, extra=("-no-pie",) if "-pie" in left_out else ())
                faults = self.faults(program, start_file)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)

    def disassembly(self, program):
        return subprocess.run(["objdump", "-d", "--no-show-raw-insn", program], capture_output=True,
                              text=True, check=True).stdout

    def test_a_frame_of_exactly_one_page_is_probed_too(self):
        source = os.path.join(self.folder.name, "page.cpp")
        with open(source, "w", encoding="utf-8") as out:
            out.write(PAGE_FRAME_PROGRAM)
        for flag, unprobed in (("-fstack-clash-protection", 0), ("-fno-stack-clash-protection", 1)):
            with self.subTest(flag):
                program = os.path.join(self.folder.name, "page" + flag)
                subprocess.run(["g++", *[option for option in HARDENED if "stack-clash" not in option], flag,
                                "-o", program, source], check=True)
                disassembly = self.disassembly(program)
                self.assertRegex(disassembly, r"\ssub\s+\$0x1000,%rsp\n")
                self.assertEqual(len(build_checks.unprobed_frames(disassembly)), unprobed)

    def test_a_file_it_cannot_read_is_broken(self):
        with self.assertRaisesRegex(build_checks.Broken, "ended with status 1: .*Not an ELF file"):
            self.faults(self.source, "")
        with self.assertRaisesRegex(build_checks.Broken, "main not found"):
            build_checks.begins_with_endbr("no listing\n")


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


class WindowsTextTest(unittest.TestCase):
    """The zip's text files, each made from a small source as the build
    makes it (cmake/packaging/WindowsText.cmake), then spoilt one way."""

    SOURCES = {"README.md": "# T\n\n[日本語](README.ja.md), [licence](LICENSE), [guide](docs/guide.md#a),\n"
                            "[web](https://example.org/x.md), [here](#t)\n",
               "README.ja.md": "# T\n\n[English](README.md)\n", "LICENSE": "MIT\n"}

    def make(self, folder, copy=lambda name, data: data):
        """The source tree and the zip's folder made from it by the build."""
        source, unpacked = os.path.join(folder, "source"), os.path.join(folder, "zip")
        os.makedirs(os.path.join(source, "docs"))
        os.makedirs(unpacked)
        with open(os.path.join(source, "docs", "guide.md"), "w", encoding="utf-8") as out:
            out.write("# A\n")
        for name, text in self.SOURCES.items():
            with open(os.path.join(source, name), "w", encoding="utf-8") as out:
                out.write(text)
        subprocess.run(["cmake", "-DPROJECT_SOURCE_DIR=" + source, "-DKESTRELMOOR3_WINDOWS_TEXT_FOLDER=" + folder,
                        "-P", os.path.join(os.path.dirname(build_checks.__file__), os.pardir, "cmake", "packaging",
                                           "WindowsText.cmake")], check=True, capture_output=True)
        for path in build_checks.ZIP_FILES:
            if path.endswith(".txt"):
                with open(os.path.join(folder, path), "rb") as made:
                    data = copy(path, made.read())
                with open(os.path.join(unpacked, path), "wb") as out:
                    out.write(data)
        return unpacked, source

    def test_as_built_the_copies_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            unpacked, source = self.make(folder)
            with open(os.path.join(unpacked, "README.txt"), "rb") as made:
                self.assertEqual(made.read(), b"\xef\xbb\xbf# T\r\n\r\n[\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e]"
                                              b"(README.ja.txt), [licence](LICENSE.txt), [guide](docs/guide.md#a),\r\n"
                                              b"[web](https://example.org/x.md), [here](#t)\r\n")
            self.assertEqual(build_checks.zip_text_faults(unpacked, source), [])

    def test_each_fault_of_a_copy_is_named(self):
        cases = [
            ("no byte-order mark", lambda data: data[3:], "does not begin with UTF-8's byte-order mark"),
            ("a line ended by LF alone", lambda data: data.replace(b"\r\n", b"\n", 1), "not ended by CR LF"),
            ("a CR alone", lambda data: data + b"\r", "not ended by CR LF"),
            ("not UTF-8", lambda data: data + b"\xff", "is not UTF-8"),
            ("a link left to the source's name", lambda data: data.replace(b"README.ja.txt", b"README.ja.md"),
             "README.txt:3: the link README.ja.md leads neither"),
            ("text changed", lambda data: data.replace(b"# T", b"# U"), "not the source's text"),
            ("a link to nothing", lambda data: data + b"[x](docs/none.md)\r\n",
             "README.txt:5: the link docs/none.md leads neither into the zip nor into the source tree"),
        ]
        for name, spoil, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                faults = build_checks.zip_text_faults(
                    *self.make(folder, lambda path, data: spoil(data) if path == "README.txt" else data))
                self.assertTrue(any(expected in fault for fault in faults), faults)


DESCRIPTIONS = {"en": "Lists primes", "ja": "素数を列挙する計時用プログラム"}
MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>
    <supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>
    <supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>
    <supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>
    <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
  </application></compatibility>
</assembly>
"""
# A resource script as the build writes one (src/Kestrelmoor3.rc.in), in
# UTF-8, without the system header: 24 is RT_MANIFEST, 0x40004
# VOS_NT_WINDOWS32.
RESOURCE_SCRIPT = """#pragma code_page(65001)
1 24 "MANIFEST"
1 VERSIONINFO
FILEVERSION 2,5,0,0
PRODUCTVERSION 2,5,0,0
FILEOS 0x40004
FILETYPE 1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "Lists primes"
      VALUE "FileVersion", "2.5"
      VALUE "InternalName", "Tolvane6"
      VALUE "LegalCopyright", "Copyright (c) 2026 ""The"" developers"
      VALUE "OriginalFilename", "Tolvane6.exe"
      VALUE "ProductName", "Tolvane6"
      VALUE "ProductVersion", "2.5"
    END
    BLOCK "041104B0"
    BEGIN
      VALUE "FileDescription", "素数を列挙する計時用プログラム"
      VALUE "FileVersion", "2.5"
      VALUE "InternalName", "Tolvane6"
      VALUE "LegalCopyright", "Copyright (c) 2026 ""The"" developers"
      VALUE "OriginalFilename", "Tolvane6.exe"
      VALUE "ProductName", "Tolvane6"
      VALUE "ProductVersion", "2.5"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1200, 0x0411, 1200
  END
END
"""


def windres():
    return shutil.which("x86_64-w64-mingw32-windres") or shutil.which("windres")


@unittest.skipIf(windres() is None, "no windres here")
class VersionInfoTest(unittest.TestCase):
    """Resource scripts compiled by the real windres and read back by it, as
    the check reads an executable's resources."""

    EXPECTED = build_checks.expected_version_info(
        "Tolvane6", "2.5", 'Copyright (c) 2026 "The" developers', DESCRIPTIONS)

    def read_back(self, script, manifest=MANIFEST):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "MANIFEST"), "w", encoding="utf-8") as out:
                out.write(manifest)
            with open(os.path.join(folder, "x.rc"), "w", encoding="utf-8") as out:
                out.write(script)
            subprocess.run([windres(), "-i", "x.rc", "-O", "res", "-o", "x.res"], cwd=folder,
                           check=True, capture_output=True)
            return build_checks.read_windres_rc(subprocess.run(
                [windres(), "-i", "x.res", "-O", "rc"], cwd=folder, check=True,
                capture_output=True, text=True).stdout)

    def test_version_info(self):
        cases = [
            ("as written", RESOURCE_SCRIPT, []),
            # windres would read the Japanese as Windows-1252.
            ("without its code page", RESOURCE_SCRIPT.replace("#pragma code_page(65001)\n", ""),
             ["041104b0 FileDescription is"]),
            ("other version", RESOURCE_SCRIPT.replace("FILEVERSION 2,5,0,0", "FILEVERSION 2,5,0,1"),
             ["FILEVERSION is 2,5,0,1, not 2,5,0,0"]),
            ("a string missing", RESOURCE_SCRIPT.replace('      VALUE "InternalName", "Tolvane6"\n', "", 1),
             ["040904b0 lacks InternalName"]),
            ("a string too many",
             RESOURCE_SCRIPT.replace('"Tolvane6"\n', '"Tolvane6"\n      VALUE "Comments", "x"\n', 1),
             ["040904b0 holds Comments too"]),
            ("Japanese not in Translation", RESOURCE_SCRIPT.replace(", 0x0411, 1200", ""),
             ["Translation names 040904b0, not 040904b0 041104b0"]),
            ("Japanese block in another code page",
             RESOURCE_SCRIPT.replace('"041104B0"', '"041103A4"').replace("0x0411, 1200", "0x0411, 932"),
             ["Translation names", "has no block 041104b0", "has a block 041103a4 too"]),
        ]
        for name, script, expected in cases:
            with self.subTest(name):
                found, manifest = self.read_back(script)
                faults = build_checks.version_info_faults(found, self.EXPECTED)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)
                self.assertEqual(build_checks.manifest_faults(manifest), [])

    def test_manifest(self):
        windows_10 = '    <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>\n'
        utf8 = ('  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>'
                '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">'
                'UTF-8</activeCodePage></windowsSettings></application>\n</assembly>')
        cases = [
            ("UTF-8 code page", MANIFEST.replace("</assembly>", utf8),
             ["its manifest sets an activeCodePage: UTF-8"]),
            ("elevation", MANIFEST.replace("asInvoker", "requireAdministrator"),
             ["its manifest requests the execution level ['requireAdministrator']"]),
            ("Windows 10 not named", MANIFEST.replace(windows_10, ""),
             ["its manifest does not name Windows 10 and 11"]),
            ("no XML", "<assembly>", ["its manifest is no XML"]),
        ]
        for name, manifest, expected in cases:
            with self.subTest(name):
                faults = build_checks.manifest_faults(self.read_back(RESOURCE_SCRIPT, manifest)[1])
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)
        script = RESOURCE_SCRIPT.replace('1 24 "MANIFEST"\n', "")
        self.assertEqual(build_checks.manifest_faults(self.read_back(script)[1]),
                         ["has no application manifest (resource 1 of type 24)"])


# What tests/windows/version_info_reader.cpp printed under Wine for the
# 64-bit executable, in code page 932 (the Japanese description's bytes
# are Shift_JIS).
READER_OUTPUT = (
    b"FILEVERSION 1,0,0,0\r\nPRODUCTVERSION 1,0,0,0\r\n"
    b"Translation 0409 04b0\r\nTranslation 0411 04b0\r\n"
    b"040904b0 FileDescription=Lists primes by trial division as a timing run\r\n"
    + "041104b0 FileDescription=試し割りで素数を列挙する計時用プログラム\r\n".encode("cp932")
    + b"".join(b"%s %s\r\n" % (block, line) for block in (b"040904b0", b"041104b0") for line in (
        b"FileVersion=1.0.0", b"InternalName=Kestrelmoor3",
        b"LegalCopyright=Copyright (c) 2026 The Kestrelmoor3 developers",
        b"OriginalFilename=Kestrelmoor3.exe", b"ProductName=Kestrelmoor3", b"ProductVersion=1.0.0")))


class VersionReaderTest(unittest.TestCase):
    EXPECTED = build_checks.expected_version_info(
        "Kestrelmoor3", "1.0.0", "Copyright (c) 2026 The Kestrelmoor3 developers",
        {"en": "Lists primes by trial division as a timing run",
         "ja": "試し割りで素数を列挙する計時用プログラム"})

    def test_cases(self):
        cases = [
            ("as read", READER_OUTPUT, []),
            # What the Japanese becomes where the code page is 1252.
            ("in another code page", READER_OUTPUT.replace(
                "試し割りで素数を列挙する計時用プログラム".encode("cp932"), b"?" * 20),
             ["041104b0 FileDescription is '????"]),
            ("a block not read", b"\r\n".join(line for line in READER_OUTPUT.split(b"\r\n")
                                               if not line.startswith(b"0411")),
             ["has no block 041104b0"]),
        ]
        for name, output, expected in cases:
            with self.subTest(name):
                found = build_checks.read_reader_output(output.decode("cp932"))
                faults = build_checks.version_info_faults(found, self.EXPECTED)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), fault)
        with self.assertRaises(build_checks.Broken):
            build_checks.read_reader_output("GetFileVersionInfoSizeA failed\n")

    def test_licence_line(self):
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as licence:
            licence.write("MIT License\n\nCopyright (c) 2026 The developers\n\nPermission ...\n")
            licence.flush()
            self.assertEqual(build_checks.license_copyright(licence.name),
                             "Copyright (c) 2026 The developers")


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



class CommandLineTest(unittest.TestCase):
    """How a check ends, by the exit statuses of scripts/exit_statuses.py, and
    the line that says why, run as ctest runs it."""

    def test_a_packaged_file_that_differs_from_the_source_is_named(self):
        with tempfile.TemporaryDirectory() as folder:
            for side, text in (("unpacked", "packaged"), ("source", "written")):
                os.makedirs(os.path.join(folder, side, "doc"))
                with open(os.path.join(folder, side, "doc", "README.md"), "w", encoding="utf-8") as out:
                    out.write(text)
            table = {"doc/README.md": "doc/README.md", "bin/program": build_checks.PROGRAM}
            faults = build_checks.source_faults(os.path.join(folder, "unpacked"), table, os.path.join(folder, "source"))
            self.assertEqual(faults, ["doc/README.md differs from the source's doc/README.md"])
            self.assertEqual(build_checks.source_faults(os.path.join(folder, "source"), table,
                                                        os.path.join(folder, "source")), [])

    def test_a_tool_that_fails_or_cannot_start_is_broken(self):
        cases = [
            (build_checks.run, ["sh", "-c", "echo no such file >&2; exit 1"], "failed: .* no such file"),
            (build_checks.run, ["/nonexistent/objdump"], "/nonexistent/objdump failed"),
            (build_checks.run_output, ["sh", "-c", "echo bad page >&2; exit 3"], "ended with status 3: bad page"),
            (build_checks.run_output, ["/nonexistent/groff"], "/nonexistent/groff could not be started"),
        ]
        for function, command, message in cases:
            with self.subTest(command=command), self.assertRaisesRegex(build_checks.Broken, message):
                function(command)

    def test_each_check_ends_failed_broken_or_skipped_and_says_why(self):
        here = os.path.dirname(os.path.abspath(__file__))
        licence = os.path.join(here, os.pardir, "LICENSE")
        with tempfile.TemporaryDirectory() as folder:
            skip_file = os.path.join(folder, "skip")
            with open(skip_file, "w", encoding="utf-8") as out:
                out.write("Wine cannot start here\n")
            unlicensed = os.path.join(folder, "LICENSE")
            with open(unlicensed, "w", encoding="utf-8") as out:
                out.write("Permission is hereby granted\n")

            def version_info(licence_file):
                return ["version-info", "--name", "Kestrelmoor3", "--version", "1.0.0", "--license", licence_file,
                        "--description", "en=x", "--description", "ja=y", "--wine", "wine", "--skip-file", skip_file,
                        "k.exe"]

            deb = ["deb", "--debian", "amd64", "--version", "1.0.0-1", "--source-dir", here]
            cases = [
                # (arguments, exit status, the line it prints)
                (deb + [folder], build_checks.FAILED, f"{folder}: FAILED: holds 0 .deb files, not one"),
                (deb + [os.path.join(folder, "none")], build_checks.BROKEN, "BROKEN: cannot list the folder"),
                (["hardening", "--hardening-check", os.path.join(folder, "hardening-check"), "--objdump", "objdump",
                  licence], build_checks.BROKEN, "hardening-check could not be started"),
                (version_info(licence), build_checks.SKIPPED,
                 "k.exe: SKIPPED: not read under Wine: Wine cannot start here"),
                (version_info(unlicensed), build_checks.BROKEN, "has no copyright line"),
                (version_info(os.path.join(folder, "none")), build_checks.BROKEN, "the licence cannot be read"),
            ]
            for arguments, status, line in cases:
                with self.subTest(arguments=arguments):
                    done = subprocess.run([sys.executable, "-B", build_checks.__file__, *arguments],
                                          capture_output=True, text=True, check=False)
                    self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                    self.assertIn(line, done.stdout)


if __name__ == "__main__":
    unittest.main()
