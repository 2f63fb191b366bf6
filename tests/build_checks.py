#!/usr/bin/env python3
"""Checks of a built executable or package that no run of it shows.

build_checks.py windows-exe --objdump OBJDUMP --word-bits 32|64 EXE
    EXE is a Windows console program of the PE format for that word size
    (PE32, PE32+) that imports no DLL beyond Windows' own, so that the C and
    C++ run-time libraries are linked in, and that Windows loads at a random
    address (DYNAMIC_BASE, with its relocations; HIGH_ENTROPY_VA on PE32+)
    with data not executable (NX_COMPAT).
build_checks.py version-info --name NAME --version VERSION --license LICENSE
                   --description LANGUAGE=TEXT... (--windres WINDRES | --wine LOADER
                   --reader READER [--skip-file FILE]) EXE
    EXE carries the version resource of program NAME, read back by the
    resource compiler (windres -O rc) or, under Wine (LOADER), by Windows'
    own version API (READER, tests/windows/version_info_reader.cpp) under a
    Japanese locale, where the ANSI code page is 932: the fixed versions and
    every string are VERSION's, the copyright is LICENSE's copyright line,
    each language of VERSION_BLOCKS has its block with its description, and
    Translation names those blocks. The resource compiler shows also the
    application manifest (resource 1): it runs the program as the user who
    starts it, names the Windows versions of MANIFEST_SUPPORTED_OS, and sets
    no activeCodePage. The run under Wine is skipped while FILE exists.
build_checks.py hardening --hardening-check PATH --objdump OBJDUMP [--start-file FILE] EXE
    Debian's hardening-check passes the Linux EXE (its exit status), with
    control-flow protection left out (--nocfprotection) unless FILE, the C
    library's start file of an x86 build, carries the IBT and SHSTK
    property. With --start-file (x86) EXE's own code is read too: main
    begins with an endbr instruction, and every frame of a page or more is
    probed.
build_checks.py time64 --objdump OBJDUMP EXE
    A 32-bit Linux EXE reaches the C library's clock, time conversion and
    files through their 64-bit-time and 64-bit-offset entry points only.
build_checks.py deb --debian ARCH --version VERSION --source-dir DIR [--root ROOT]
                   [--skip-file FILE] FOLDER
    FOLDER holds one .deb, of package version VERSION for Debian architecture
    ARCH, that holds the files of DEB_FILES, each as the table says, and
    depends on the C library alone (dpkg-shlibdeps wrote its Depends from
    what the executable needs). Its executable, unpacked and run (with
    QEMU_LD_PREFIX=ROOT), lists the primes to 30; that run is skipped while
    FILE exists: it holds why such programs cannot run here.
build_checks.py install --cmake CMAKE BUILD
    A plain `cmake --install` of the build folder BUILD, into an empty
    prefix, gives the files of DEB_FILES but those only a Debian package has
    a use for (DEBIAN_ONLY_FILES), and no others.
build_checks.py zip --objdump OBJDUMP --word-bits 32|64 --version VERSION --source-dir DIR FOLDER
    FOLDER holds one Windows zip of version VERSION that holds one folder
    with the files of ZIP_FILES, each as the table says; its executable is a
    console program as windows-exe checks it, and its text files are for
    Notepad (WindowsText).

Exit status (scripts/exit_statuses.py): passed, the check holds; failed, it
does not; skipped; broken, it could not be made.
One line says which, and why.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree
import zipfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scripts"))
from exit_statuses import BROKEN, FAILED, PASSED, SKIPPED  # noqa: E402  pylint: disable=wrong-import-position
import documents  # noqa: E402  pylint: disable=wrong-import-position

# DLLs that every Windows installation has.
SYSTEM_DLL = re.compile(r"^(kernel32|ntdll|msvcrt|ucrtbase|user32|advapi32|api-ms-win-[a-z0-9-]+)\.dll$")

# The 64-bit-time and 64-bit-offset calls the program needs, and the 32-bit
# ones it must not import.
TIME64_NEEDED = ("__clock_gettime64", "__localtime64_r", "open64", "__fstat64_time64")
TIME32_CALLS = frozenset(
    "clock_gettime localtime_r localtime gmtime_r mktime time gettimeofday open openat creat "
    "fstat stat lstat lseek ftruncate fopen __fxstat __xstat".split())



class Program:
    """The executable: the .deb's is unpacked and run, the zip's read as a
    Windows console program."""


# groff's devices: its default (PostScript), which has no Japanese glyphs,
# utf8, which has them all, and ascii, which has none; an English page takes
# its own branch of its Japanese texts on each.
ALL_DEVICES = ((), ("-Tutf8",), ("-Tascii",))


class Manual:
    """A manual page, compressed with gzip: groff renders it without a word
    of complaint on each of `devices` (with preconv's -k, as man runs it),
    and man, in each locale of `examples`, shows the footer with the version
    and the banner example given for it, with no complaint either."""

    def __init__(self, examples, devices=ALL_DEVICES):
        self.examples = examples
        self.devices = devices


class WindowsText:
    """A text file of the source tree made for Notepad on every Windows the
    manifest names, 7 to 11: UTF-8 with a byte-order mark, every line ended
    by CR LF, and otherwise the source's text, but that a link to another
    file of the zip names its copy there. Each relative link leads into the
    zip, or to a file of the source tree that the zip does not hold."""

    def __init__(self, source):
        self.source = source


PROGRAM = Program()

# What each package holds, one table per kind of package, with what each
# file must be: PROGRAM, a Manual, a WindowsText, the path of the file of the
# source tree it is byte for byte, or None (its contents are lintian's
# concern). A package holds these files and no others.
DEB_FILES = {
    "usr/bin/Kestrelmoor3": PROGRAM,
    "usr/share/doc/kestrelmoor3/README.ja.md": "README.ja.md",
    "usr/share/doc/kestrelmoor3/README.md": "README.md",
    "usr/share/doc/kestrelmoor3/changelog.Debian.gz": None,
    "usr/share/doc/kestrelmoor3/copyright": None,
    "usr/share/lintian/overrides/kestrelmoor3": None,
    # The Japanese page is UTF-8, for a UTF-8 terminal only.
    "usr/share/man/ja/man1/Kestrelmoor3.1.gz": Manual({
        "C.UTF-8": "Tolvane6(100) 開始 3/5/24 9:07:03 am",
    }, devices=(("-Tutf8",),)),
    "usr/share/man/man1/Kestrelmoor3.1.gz": Manual({
        "C.UTF-8": "Tolvane6(100) 開始 3/5/24 9:07:03 am",
        "C": "Tolvane6(100) kaishi 3/5/24 9:07:03 am",
    }),
}
# Below the zip's one folder, kestrelmoor3-VERSION-win32 or -win64.
ZIP_FILES = {
    "Kestrelmoor3.exe": PROGRAM,
    "LICENSE.txt": WindowsText("LICENSE"),
    "README.ja.txt": WindowsText("README.ja.md"),
    "README.txt": WindowsText("README.md"),
}
# The files of DEB_FILES that only a Debian package has a use for (the
# install component `debian`): a plain `cmake --install` gives the others,
# below its prefix instead of usr/.
DEBIAN_ONLY_FILES = frozenset({"usr/share/doc/kestrelmoor3/changelog.Debian.gz",
                               "usr/share/lintian/overrides/kestrelmoor3"})

# The primes up to 30 as the program writes them.
PRIMES_TO_30 = b"".join(b"%d\r\n" % p for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29))


# The blocks of a Windows executable's StringFileInfo, by language and code
# page as VarFileInfo's Translation names them (04b0: UTF-16), with the
# language of each one's description; and the strings each holds.
VERSION_BLOCKS = {"040904b0": "en", "041104b0": "ja"}
VERSION_STRINGS = ("FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                   "OriginalFilename", "ProductName", "ProductVersion")
# The Windows versions the manifest declares the program made for, by the
# GUIDs Windows gives them.
MANIFEST_SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
# A locale whose ANSI code page Wine takes to be 932 from its name alone,
# whether the C library has it or not.
WINE_JAPANESE_LOCALE = "ja_JP.SJIS"


class VersionInfo:
    """A version resource as a reader gives it: the fixed versions
    ("FILEVERSION": "1,0,0,0"), the blocks that Translation names in its
    order ("040904b0"), and each block's strings."""

    def __init__(self):
        self.fixed = {}
        self.translations = []
        self.blocks = {}

    def __repr__(self):
        # Shown only when an assertion of build_checks_test.py on a VersionInfo fails.
        return f"VersionInfo({self.fixed}, {self.translations}, {self.blocks})"  # pragma: no cover - see above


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


def run_output(command, **options):
    """Standard output and standard error of a command that must start and
    end with status 0."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    except OSError as error:
        raise Broken(f"{command[0]} could not be started: {error}") from error
    if done.returncode != 0:
        raise Broken(f"{' '.join(command)} ended with status {done.returncode}: {done.stderr.strip()}")
    return done.stdout, done.stderr


def windows_exe_faults(headers, word_bits):
    """What is wrong with the executable whose `objdump -p` output is headers."""
    faults = []
    magic = "010b" if word_bits == 32 else "020b"
    if not re.search(rf"^Magic\s+{magic}\s", headers, re.M):
        faults.append(f"not a {word_bits}-bit PE executable (expected magic {magic})")
    if not re.search(r"^Subsystem\s.*\(Windows CUI\)", headers, re.M):
        faults.append("not a console program")
    flags = re.search(r"^DllCharacteristics\s+[0-9a-fA-F]+\n((?:\t\t+\S.*\n)*)", headers, re.M)
    present = set(flags.group(1).split()) if flags else set()
    wanted = ("DYNAMIC_BASE", "NX_COMPAT") + (("HIGH_ENTROPY_VA",) if word_bits == 64 else ())
    faults += [f"lacks {flag}" for flag in wanted if flag not in present]
    if re.search(r"^\s*relocations stripped$", headers, re.M):
        faults.append("has its relocations stripped: DYNAMIC_BASE cannot move it")
    dlls = re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)
    if not dlls:
        raise Broken("no imported DLL found: objdump's output was not understood")
    faults += [f"imports {dll}, which is not part of Windows" for dll in dlls
               if not SYSTEM_DLL.match(dll.lower())]
    return faults, dlls


def hardening_faults(hardening_check, objdump, executable, start_file=""):
    """What keeps the Linux executable from being hardened, and what was
    read: hardening-check's report, and on x86 what the executable's code
    shows. The tool's exit status decides; its
    control-flow line counts only where start_file, the C library's start
    file of an x86 build, carries the IBT and SHSTK property (without it the
    linker marks no program). On x86 (start_file given) the executable's own
    code is read too: main begins with endbr, and every frame of a page or
    more is probed (hardening-check sees stack-clash protection only in the
    probing loop of the largest frames)."""
    marked = bool(start_file) and carries_ibt_and_shstk(run(["readelf", "-n", start_file]))
    command = [hardening_check, *([] if marked else ["--nocfprotection"]), executable]
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False)
    except OSError as error:
        raise Broken(f"{hardening_check} could not be started: {error}") from error
    # Status 1 and a line that says no: that line is the finding. A file it
    # cannot read ends with 1 too, with no report.
    said_no = [line.strip() for line in done.stdout.splitlines()
               if ": no" in line and not line.endswith("(ignored)")]
    if done.returncode not in (0, 1) or (done.returncode == 1) != bool(said_no):
        raise Broken(f"{' '.join(command)} ended with status {done.returncode}: "
                     f"{(done.stdout + done.stderr).strip()}")
    faults = [f"hardening-check: {line}" for line in said_no]
    read = [line.strip() for line in done.stdout.splitlines()[1:]]
    if start_file:
        disassembly = run([objdump, "-d", "--no-show-raw-insn", executable])
        if not begins_with_endbr(disassembly):
            faults.append("main begins with no endbr instruction (-fcf-protection)")
        faults += [f"a frame of a page or more allocated without a probe at {address}"
                   for address in unprobed_frames(disassembly)]
        read.append("main begins with endbr, every frame of a page or more probed")
    return faults, read


def begins_with_endbr(disassembly, function="main"):
    """Whether `function` of the `objdump -d` listing begins with endbr64 or endbr32."""
    found = re.search(rf"^[0-9a-f]+ <{re.escape(function)}>:\n\s*[0-9a-f]+:\s+(?:[0-9a-f]{{2}} )*\s*(\S+)",
                      disassembly, re.M)
    if not found:
        raise Broken(f"{function} not found in the disassembly")
    return found.group(1) in ("endbr64", "endbr32")


def unprobed_frames(disassembly):
    """The addresses, in an x86 `objdump -d` listing, where a function moves
    the stack pointer down by a page (4 KiB) or more and does not touch the
    new page before going on: what -fstack-clash-protection prevents."""
    unprobed = []
    for found in re.finditer(r"^\s*([0-9a-f]+):\s+sub\s+\$0x([0-9a-f]+),%[er]sp\n(.*)", disassembly, re.M):
        if int(found.group(2), 16) >= 0x1000 and not re.search(r"\s(or|mov)[lq]?\s+\$0x0,\(%[er]sp\)",
                                                                 found.group(3)):
            unprobed.append(found.group(1))
    return unprobed


def carries_ibt_and_shstk(notes):
    """Whether `readelf -n` shows the x86 IBT and SHSTK property."""
    return re.search(r"^\s+Properties: x86 feature: IBT, SHSTK", notes, re.M) is not None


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


def license_copyright(path):
    """The licence's copyright line."""
    try:
        with open(path, encoding="utf-8") as text:
            lines = [line.strip() for line in text if line.startswith("Copyright ")]
    except OSError as error:
        raise Broken(f"the licence cannot be read: {error}") from error
    if not lines:
        raise Broken(f"{path} has no copyright line")
    return lines[0]


def expected_version_info(name, version, copyright_line, descriptions):
    """The version resource of program `name`, with descriptions by
    language ("en": ..., "ja": ...)."""
    expected = VersionInfo()
    numbers = ",".join((version.split(".") + ["0"] * 4)[:4])
    expected.fixed = {"FILEVERSION": numbers, "PRODUCTVERSION": numbers}
    expected.translations = list(VERSION_BLOCKS)
    for block, language in VERSION_BLOCKS.items():
        expected.blocks[block] = {
            "FileDescription": descriptions[language], "FileVersion": version, "InternalName": name,
            "LegalCopyright": copyright_line, "OriginalFilename": f"{name}.exe",
            "ProductName": name, "ProductVersion": version}
    return expected


def version_info_faults(found, expected):
    """What differs between a version resource as read and as expected."""
    faults = [f"{key} is {found.fixed.get(key)}, not {value}" for key, value in expected.fixed.items()
              if found.fixed.get(key) != value]
    if found.translations != expected.translations:
        faults.append(f"Translation names {' '.join(found.translations) or 'nothing'}, "
                      f"not {' '.join(expected.translations)}")
    for block, strings in expected.blocks.items():
        held = found.blocks.get(block)
        if held is None:
            faults.append(f"has no block {block}")
            continue
        faults += [f"{block} {key} is {held[key]!r}, not {value!r}" if key in held
                   else f"{block} lacks {key}" for key, value in strings.items() if held.get(key) != value]
        faults += [f"{block} holds {key} too" for key in sorted(set(held) - set(strings))]
    faults += [f"has a block {block} too" for block in sorted(set(found.blocks) - set(expected.blocks))]
    return faults


RC_STRING = re.compile(r'L?"((?:[^"\\]|""|\\.)*)"')
RC_ESCAPE = re.compile(r'""|\\(x[0-9a-fA-F]{1,4}|[0-7]{1,3}|.)')


def rc_string(text):
    """The characters of a string of resource-script syntax as windres
    writes it (its escapes; \"\" for a quote)."""
    def character(match):
        escape = match.group(1)
        if escape is None:
            return '"'
        if escape[0] == "x":
            return chr(int(escape[1:], 16))
        if escape[0].isdigit():
            return chr(int(escape, 8))
        return {"n": "\n", "r": "\r", "t": "\t", "a": "\a"}.get(escape, escape)
    return RC_ESCAPE.sub(character, text)


def read_windres_rc(script):
    """The version resource and the application manifest (resource 1 of
    type 24; None if there is none) of the resource script that
    `windres -O rc` writes."""
    found = VersionInfo()
    for key, numbers in re.findall(r"^\s*(FILEVERSION|PRODUCTVERSION)\s+([0-9, ]+)$", script, re.M):
        found.fixed[key] = numbers.replace(" ", "")
    translation = re.search(r'^\s*VALUE "Translation",\s*(.*)$', script, re.M)
    if translation:  # pragma: no branch - the real windres output the tests read has a Translation value
        words = [int(word, 0) for word in translation.group(1).split(",")]
        found.translations = [f"{language:04x}{page:04x}"
                              for language, page in zip(words[0::2], words[1::2])]
    block = None
    for line in script.splitlines():
        heading = re.match(r'\s*BLOCK "([0-9A-Fa-f]{8})"', line)
        if heading:
            block = found.blocks.setdefault(heading.group(1).lower(), {})
            continue
        value = re.match(r'\s*VALUE "([^"]+)",\s*(L?".*")\s*$', line)
        if value and block is not None:
            block[value.group(1)] = rc_string(RC_STRING.fullmatch(value.group(2)).group(1))
    manifest = re.search(r"^1 24 .*\nBEGIN\n(.*?)^END$", script, re.M | re.S)
    if manifest:
        # A byte each: the manifest is a file's bytes, not text.
        manifest = "".join(rc_string(part) for part in RC_STRING.findall(manifest.group(1)))
        manifest = manifest.encode("latin-1", "replace")
    if not found.fixed:  # pragma: no cover - the real windres output the tests read has FILEVERSION
        raise Broken("no FILEVERSION found: windres's output was not understood")
    return found, manifest


def read_reader_output(output):
    """The version resource as tests/windows/version_info_reader.cpp prints
    it (decoded text)."""
    found = VersionInfo()
    for line in output.splitlines():
        words = line.rstrip("\r").split(" ", 1)
        if len(words) != 2:
            # Only for a line of tests/windows/version_info_reader.cpp's output that is not
            # NAME VALUE: it runs only in the version-info check of a Windows build, whose ctest
            # this stage does not run.
            continue  # pragma: no cover - see above
        if words[0] in ("FILEVERSION", "PRODUCTVERSION"):
            found.fixed[words[0]] = words[1]
        elif words[0] == "Translation":
            found.translations.append(words[1].replace(" ", "").lower())
        elif re.fullmatch(r"[0-9a-f]{8}", words[0]) and "=" in words[1]:
            key, value = words[1].split("=", 1)
            found.blocks.setdefault(words[0], {})[key] = value
    if not found.fixed:
        raise Broken("no FILEVERSION found: the reader's output was not understood")
    return found


def manifest_faults(manifest):
    """What is wrong with an application manifest (its bytes)."""
    if manifest is None:
        return ["has no application manifest (resource 1 of type 24)"]
    try:
        root = xml.etree.ElementTree.fromstring(manifest)
    except xml.etree.ElementTree.ParseError as error:
        return [f"its manifest is no XML: {error}"]
    elements = {}
    for element in root.iter():
        elements.setdefault(element.tag.rsplit("}", 1)[-1], []).append(element)
    faults = []
    levels = [element.get("level") for element in elements.get("requestedExecutionLevel", [])]
    if levels != ["asInvoker"]:
        faults.append(f"its manifest requests the execution level {levels or 'none'}, not asInvoker")
    declared = {element.get("Id", "").lower() for element in elements.get("supportedOS", [])}
    missing = [name for guid, name in MANIFEST_SUPPORTED_OS.items() if guid not in declared]
    if missing:
        faults.append("its manifest does not name " + ", ".join(missing))
    if "activeCodePage" in elements:
        faults.append("its manifest sets an activeCodePage: "
                      + " ".join(element.text or "" for element in elements["activeCodePage"]))
    return faults


def deb_faults(fields, files, debian, version, name):
    """What is wrong with a .deb, from its control fields, the files it
    holds (paths without the leading ./) and its file name."""
    faults = []
    expected_name = f"kestrelmoor3_{version}_{debian}.deb"
    if name != expected_name:
        faults.append(f"is named {name}, not {expected_name}")
    for field, value in (("Package", "kestrelmoor3"), ("Version", version), ("Architecture", debian)):
        if fields.get(field) != value:
            faults.append(f"has {field} {fields.get(field)}, not {value}")
    if not re.fullmatch(r"libc6 \(>= 2\.[0-9]+\)", fields.get("Depends", "")):
        faults.append(f"has an unexpected Depends: {fields.get('Depends')}")
    faults += layout_faults(files, DEB_FILES)
    return faults


def zip_faults(entries, word_bits, version, name):
    """What is wrong with a Windows zip, from its entries' names and its
    file name."""
    folder = f"kestrelmoor3-{version}-win{word_bits}"
    faults = []
    if name != f"{folder}.zip":
        faults.append(f"is named {name}, not {folder}.zip")
    files = [entry for entry in entries if not entry.endswith("/")]
    outside = [entry for entry in files if not entry.startswith(folder + "/")]
    if outside:
        faults.append(f"holds files outside {folder}/: " + " ".join(outside))
    faults += layout_faults([entry[len(folder) + 1:] for entry in files if entry not in outside],
                            ZIP_FILES)
    return faults


def layout_faults(files, table):
    if sorted(files) == sorted(table):
        return []
    missing = sorted(set(table) - set(files))
    extra = sorted(set(files) - set(table))
    return [("lacks " + " ".join(missing) if missing else "") +
            ("; " if missing and extra else "") + ("holds more: " + " ".join(extra) if extra else "")]


def install_faults(files):
    """What is wrong with the files (paths below the prefix) that a plain
    `cmake --install` gave."""
    return layout_faults(files, [path.removeprefix("usr/") for path in DEB_FILES
                                 if path not in DEBIAN_ONLY_FILES])


def source_faults(unpacked, table, source_dir):
    """The files of the table that should be a file of the source tree and
    differ from it."""
    faults = []
    for path, what in table.items():
        if isinstance(what, str):
            with open(os.path.join(unpacked, path), "rb") as held, \
                    open(os.path.join(source_dir, what), "rb") as source:
                if held.read() != source.read():
                    faults.append(f"{path} differs from the source's {what}")
    return faults


BYTE_ORDER_MARK = b"\xef\xbb\xbf"


def windows_text_faults(name, held, source, copies, exists):
    """What is wrong with the zip's text file `name` (its bytes `held`),
    made from the source's text `source`. copies: {source's name: the
    copy's name in the zip}; exists(path, in_zip): whether a link's file is
    there."""
    if not held.startswith(BYTE_ORDER_MARK):
        return [f"{name} does not begin with UTF-8's byte-order mark"]
    body = held[len(BYTE_ORDER_MARK):]
    faults = []
    if re.search(rb"(?<!\r)\n|\r(?!\n)", body):
        faults.append(f"{name} has a line not ended by CR LF")
    try:
        text = body.decode("utf-8").replace("\r\n", "\n")
    except UnicodeDecodeError as error:
        return faults + [f"{name} is not UTF-8: {error}"]
    expected = source
    for linked, copy in copies.items():
        expected = re.sub(r"\]\(" + re.escape(linked) + r"(?=[)#])", "](" + copy, expected)
    if text != expected:
        faults.append(f"{name} is not the source's text with its links to the zip's files renamed")
    for line, target in documents.links(text):
        path = target.partition("#")[0]
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) or not path:
            continue  # a web address, or a heading of the same file
        if not exists(path, True) and (path in copies or not exists(path, False)):
            faults.append(f"{name}:{line}: the link {target} leads neither into the zip nor into the source tree")
    return faults


def zip_text_faults(folder, source_dir):
    """The faults of each WindowsText of ZIP_FILES unpacked into `folder`."""
    copies = {what.source: path for path, what in ZIP_FILES.items() if isinstance(what, WindowsText)}

    def exists(path, in_zip):
        return os.path.exists(os.path.join(folder if in_zip else source_dir, path))

    faults = []
    for path, what in ZIP_FILES.items():
        if isinstance(what, WindowsText):
            with open(os.path.join(folder, path), "rb") as held, \
                    open(os.path.join(source_dir, what.source), encoding="utf-8") as source:
                faults += windows_text_faults(path, held.read(), source.read(), copies, exists)
    return faults


def manual_faults(page, version, manual):
    """What is wrong with the compressed manual page `page` of the program
    of upstream version `version`."""
    try:
        with gzip.open(page, "rt", encoding="utf-8") as text:
            source = text.read()
    except (OSError, UnicodeError, EOFError) as error:
        return [f"{page}: not a UTF-8 text compressed with gzip: {error}"]
    faults = [f"{page} has an unreplaced {name}" for name in sorted(set(re.findall(r"@[A-Z_]+@", source)))]
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "page.1")
        with open(plain, "w", encoding="utf-8") as out:
            out.write(source)
        for device in manual.devices:
            messages = run_output(["groff", "-ww", "-z", "-k", "-man", *device, plain])[1]
            if messages.strip():
                faults.append(f"groff -ww -man {' '.join(device)} reports: {messages.strip()}")
        for locale, example in manual.examples.items():
            rendered, messages = run_output(["man", "--warnings", "-l", page],
                                            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                 "LC_ALL": locale, "MANWIDTH": "80"})
            if messages.strip():
                faults.append(f"man under {locale} reports: {messages.strip()}")
            if not re.search(rf"^Kestrelmoor3 {re.escape(version)} ", rendered, re.M):
                faults.append(f"man under {locale}: no footer with version {version}")
            if example not in rendered:
                faults.append(f"man under {locale}: no line {example}")
    return faults


def control_fields(text):
    fields = {}
    for line in text.splitlines():
        if line and not line[0].isspace() and ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


# Run only by build.windows_exe, registered in Windows builds alone
# (tests/BuildChecks.cmake), whose ctest this stage does not run; windows_exe_faults is
# tested on objdump's real output in build_checks_test.py.
def check_windows_exe(arguments):  # pragma: no cover - build.windows_exe, a Windows build's check
    faults, dlls = windows_exe_faults(run([arguments.objdump, "-p", arguments.file]),
                                      arguments.word_bits)
    return faults, (f"a {arguments.word_bits}-bit console program, loaded at a random address with"
                    f" data not executable, imports only: {' '.join(dlls)}")


def check_hardening(arguments):
    faults, read = hardening_faults(arguments.hardening_check, arguments.objdump, arguments.file,
                                    arguments.start_file)
    return faults, "hardened: " + "; ".join(read)


def check_version_info(arguments):
    descriptions = dict(item.split("=", 1) for item in arguments.description)
    expected = expected_version_info(arguments.name, arguments.version,
                                     license_copyright(arguments.license), descriptions)
    # The version-info check of a Windows build (tests/VersionInfoChecks.cmake: windres,
    # or the reader under Wine), whose ctest this stage does not run: its skip and licence
    # errors are tested (CommandLineTest), its readers on real windres output (VersionInfoTest).
    if arguments.windres:  # pragma: no cover - windres: a Windows build's check
        found, manifest = read_windres_rc(run([arguments.windres, "-i", arguments.file, "-O", "rc"]))
        faults = version_info_faults(found, expected) + manifest_faults(manifest)
        return faults, (f"windres reads version {found.fixed['FILEVERSION']} in blocks "
                        f"{' '.join(found.blocks)} and a manifest asInvoker without activeCodePage")
    if arguments.skip_file and os.path.exists(arguments.skip_file):
        with open(arguments.skip_file, encoding="utf-8") as reason:
            raise Skipped(f"not read under Wine: {reason.read().strip()}")
    # The reader under Wine, as above, to the end.
    environment = dict(os.environ, LC_ALL=WINE_JAPANESE_LOCALE)  # pragma: no cover - a Windows build's check
    command = [arguments.wine, os.path.abspath(arguments.reader), os.path.basename(arguments.file),  # pragma: no cover - as above
               *VERSION_STRINGS]
    try:  # pragma: no cover - as above
        done = subprocess.run(command, cwd=os.path.dirname(os.path.abspath(arguments.file)),
                              env=environment, capture_output=True, check=False, timeout=900)
    except (OSError, subprocess.SubprocessError) as error:  # pragma: no cover - as above
        raise Broken(f"{' '.join(command)} could not be run: {error}") from error
    if done.returncode != 0:  # pragma: no cover - as above
        return [f"Windows' version API under Wine reads no version resource: "
                f"{done.stderr.decode('cp932', 'replace').strip()}"], ""
    found = read_reader_output(done.stdout.decode("cp932", "replace"))  # pragma: no cover - as above
    return version_info_faults(found, expected), (  # pragma: no cover - as above
        f"GetFileVersionInfoA and VerQueryValueA under Wine (code page 932) read version "
        f"{found.fixed['FILEVERSION']} and blocks {' '.join(found.blocks)}")


# Run only by build.time64, registered for 32-bit Linux builds alone
# (tests/BuildChecks.cmake: the linux-i686 and linux-arm stages), whose ctest this stage
# does not run; time64_faults is tested in build_checks_test.py.
def check_time64(arguments):  # pragma: no cover - build.time64, a 32-bit Linux build's check
    faults = time64_faults(run([arguments.objdump, "-T", arguments.file]))
    return faults, "reads the clock and files with 64-bit time and offsets only"


def only_file(folder, suffix):
    try:
        found = [name for name in os.listdir(folder) if name.endswith(suffix)]
    except OSError as error:
        raise Broken(f"cannot list the folder: {error}") from error
    if len(found) != 1:
        return None, [f"holds {len(found)} {suffix} files, not one"]
    return os.path.join(folder, found[0]), []


def check_deb(arguments):
    deb, faults = only_file(arguments.file, ".deb")
    if faults:
        return faults, ""
    fields = control_fields(run(["dpkg-deb", "-f", deb]))
    files = [line.split()[5].removeprefix("./") for line in run(["dpkg-deb", "-c", deb]).splitlines()
             if line and not line.startswith("d")]
    faults = deb_faults(fields, files, arguments.debian, arguments.version, os.path.basename(deb))
    # The ways package.deb fails or skips: a .deb with wrong fields or files, one whose
    # program cannot run or writes other primes, a cross build's (--root, --skip-file): the
    # native .deb built from this tree passes, and the faults' readers (deb_faults,
    # manual_faults) are tested in build_checks_test.py.
    if faults:  # pragma: no cover - the native .deb built from this tree passes
        return faults, ""
    upstream = arguments.version.rsplit("-", 1)[0]
    with tempfile.TemporaryDirectory() as unpacked:  # pragma: no branch - it always returns inside
        run(["dpkg-deb", "-x", deb, unpacked])
        faults = source_faults(unpacked, DEB_FILES, arguments.source_dir)
        for path, what in DEB_FILES.items():
            if isinstance(what, Manual):
                faults += manual_faults(os.path.join(unpacked, path), upstream, what)
            elif what is PROGRAM:
                program = os.path.join(unpacked, path)
        if faults:  # pragma: no cover - as above
            return faults, ""
        if arguments.skip_file and os.path.exists(arguments.skip_file):  # pragma: no cover - as above
            with open(arguments.skip_file, encoding="utf-8") as reason:
                raise Skipped(f"its executable is not run: {reason.read().strip()}")
        environment = {"PATH": "/usr/bin:/bin"}
        if arguments.root:  # pragma: no cover - as above
            environment["QEMU_LD_PREFIX"] = arguments.root
        try:
            subprocess.run([program, "out.txt", "30"], cwd=unpacked, env=environment, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        except (OSError, subprocess.SubprocessError) as error:  # pragma: no cover - as above
            return [f"its executable does not run: {error}"], ""
        with open(os.path.join(unpacked, "out.txt"), "rb") as out:
            if out.read() != PRIMES_TO_30:  # pragma: no cover - as above
                return ["its executable writes other primes"], ""
    return [], f"{os.path.basename(deb)} holds what it should and runs; Depends: {fields['Depends']}"


def check_install(arguments):
    with tempfile.TemporaryDirectory() as prefix:
        run([arguments.cmake, "--install", arguments.file, "--prefix", prefix])
        files = [os.path.relpath(os.path.join(folder, name), prefix)
                 for folder, _, names in os.walk(prefix) for name in names]
    return install_faults(files), f"a plain install gives {len(files)} files, none only a package needs"


# Run only by the package check of a Windows build's zip (tests/PackageChecks.cmake in
# the windows-* builds), whose ctest this stage does not run; its parts (zip_faults,
# source_faults, windows_exe_faults) are tested in build_checks_test.py.
def check_zip(arguments):  # pragma: no cover - a Windows build's zip check
    archive, faults = only_file(arguments.file, ".zip")
    if faults:
        return faults, ""
    try:
        with zipfile.ZipFile(archive) as opened:
            entries = opened.namelist()
            faults = zip_faults(entries, arguments.word_bits, arguments.version,
                                os.path.basename(archive))
            if faults:
                return faults, ""
            with tempfile.TemporaryDirectory() as unpacked:
                opened.extractall(unpacked)
                folder = os.path.join(unpacked, os.path.basename(archive).removesuffix(".zip"))
                faults = source_faults(folder, ZIP_FILES, arguments.source_dir)
                faults += zip_text_faults(folder, arguments.source_dir)
                for path, what in ZIP_FILES.items():
                    if what is PROGRAM:
                        exe_faults, dlls = windows_exe_faults(
                            run([arguments.objdump, "-p", os.path.join(folder, path)]), arguments.word_bits)
                        faults += [f"{path} {fault}" for fault in exe_faults]
    except (OSError, zipfile.BadZipFile) as error:
        return [f"{os.path.basename(archive)} cannot be read as a zip: {error}"], ""
    return faults, f"{os.path.basename(archive)} holds what it should; imports only: {' '.join(dlls)}"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="check", required=True)
    windows = commands.add_parser("windows-exe")
    windows.add_argument("--objdump", required=True)
    windows.add_argument("--word-bits", type=int, choices=(32, 64), required=True)
    version_info = commands.add_parser("version-info")
    version_info.add_argument("--name", required=True)
    version_info.add_argument("--version", required=True)
    version_info.add_argument("--license", required=True)
    version_info.add_argument("--description", action="append", required=True,
                              help="LANGUAGE=TEXT, for each language of VERSION_BLOCKS")
    reader = version_info.add_mutually_exclusive_group(required=True)
    reader.add_argument("--windres")
    reader.add_argument("--wine")
    version_info.add_argument("--reader")
    version_info.add_argument("--skip-file", default="")
    hardening = commands.add_parser("hardening")
    hardening.add_argument("--hardening-check", required=True)
    hardening.add_argument("--objdump", required=True)
    hardening.add_argument("--start-file", default="")
    time64 = commands.add_parser("time64")
    time64.add_argument("--objdump", required=True)
    deb = commands.add_parser("deb")
    deb.add_argument("--debian", required=True)
    deb.add_argument("--root", default="")
    deb.add_argument("--skip-file", default="")
    archive = commands.add_parser("zip")
    archive.add_argument("--word-bits", type=int, choices=(32, 64), required=True)
    archive.add_argument("--objdump", required=True)
    for command in (deb, archive):
        command.add_argument("--version", required=True)
        command.add_argument("--source-dir", required=True)
    install = commands.add_parser("install")
    install.add_argument("--cmake", required=True)
    for command in (windows, version_info, hardening, time64, deb, archive, install):
        command.add_argument("file")
    arguments = parser.parse_args(argv)
    checks = {"windows-exe": check_windows_exe, "version-info": check_version_info,
              "hardening": check_hardening, "time64": check_time64, "deb": check_deb,
              "zip": check_zip, "install": check_install}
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
