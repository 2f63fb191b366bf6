"""What each purpose needs (scripts/packages.tsv, read by scripts/packages.py),
and that every script asks for a purpose the table has."""

import re
import subprocess
import textwrap
import unittest
from pathlib import Path

import architectures
import packages
import stage
from tests.test_stage import configured_stages

SCRIPTS = Path(__file__).resolve().parent.parent
ROOT = SCRIPTS.parent

TABLE = packages.parse(textwrap.dedent("""\
    # purpose\trows\tneeds
    build\t-\tcmake g++
    test\t-\t@build gtest faketime
    cross\t-\t@test qemu
    cross\t*\tg++-{triple}
    cross\tlibc_root=debian\tgtest:{debian}
    cross\tlibc_root=cross\tgoogletest make
    cross\tnative\tlibc6:{debian}
    all\t-\t@cross @test cmake
    loop\t-\t@again
    again\t-\t@loop
    """))

ROWS = [
    {"processor": "wide", "triple": "wide-linux-gnu", "debian": "wide", "libc_root": "debian"},
    {"processor": "narrow", "triple": "narrow-linux-gnu", "debian": "nar", "libc_root": "debian"},
    {"processor": "odd", "triple": "odd-linux-gnu", "debian": "odd", "libc_root": "cross"},
]


def natively(row):
    return row["processor"] == "narrow"


class PackagesTest(unittest.TestCase):
    def test_purposes_expand_once_each_in_table_order(self):
        cases = [
            ("a purpose and what it takes up", ["test"], ["cmake", "g++", "gtest", "faketime"], []),
            ("per row, by column and by what the kernel runs", ["cross"],
             ["cmake", "g++", "gtest", "faketime", "qemu", "g++-wide-linux-gnu", "g++-narrow-linux-gnu",
              "g++-odd-linux-gnu", "gtest:wide", "gtest:nar", "googletest", "make", "libc6:nar"],
             ["wide", "narrow", "odd"]),
            ("nothing twice", ["all", "build"],
             ["cmake", "g++", "gtest", "faketime", "qemu", "g++-wide-linux-gnu", "g++-narrow-linux-gnu",
              "g++-odd-linux-gnu", "gtest:wide", "gtest:nar", "googletest", "make", "libc6:nar"],
             ["wide", "narrow", "odd"]),
        ]
        for title, purposes, expected, rows in cases:
            with self.subTest(title):
                found, taken = packages.expand(TABLE, purposes, ROWS, natively)
                self.assertEqual(found, expected)
                self.assertEqual([row["processor"] for row in taken], rows)

    def test_windows_lines_take_the_windows_rows_and_their_lists(self):
        table = packages.parse(textwrap.dedent("""\
            windows\t-\tbinutils
            windows\twindows:*\t{packages}
            wine\t-\t@windows wine
            wine\twindows:wine_preset=wine-test\t{wine_packages}
            """))
        windows_rows = [{"processor": "pe64", "packages": "g++-mingw-pe64", "wine_preset": "wine-test",
                         "wine_packages": "wine64"},
                        {"processor": "pe32", "packages": "g++-mingw-pe32", "wine_preset": "wine-test-pe32",
                         "wine_packages": "wine32:i386,libfaketime:i386"}]
        self.assertEqual(packages.expand(table, ["wine"], ROWS, natively, windows_rows),
                         (["binutils", "g++-mingw-pe64", "g++-mingw-pe32", "wine", "wine64"], []))
        table["wine"][1] = ("windows:wine_preset=wine-test-pe32", ["{wine_packages}"])
        self.assertEqual(packages.expand(table, ["wine"], ROWS, natively, windows_rows)[0][-2:],
                         ["wine32:i386", "libfaketime:i386"])

    def test_what_the_table_cannot_mean_is_an_error(self):
        cases = [
            ("no such purpose", TABLE, ["tset"], "no purpose 'tset'"),
            ("a purpose that needs itself", TABLE, ["loop"], "loop -> again -> loop"),
            ("rows by a column the table lacks", packages.parse("x\tcolour=red\ty\n"), ["x"], "COLUMN=VALUE"),
            ("a placeholder on a line of no row", packages.parse("x\t-\tg++-{triple}\n"), ["x"], "{triple}"),
        ]
        for title, table, purposes, message in cases:
            with self.subTest(title), self.assertRaisesRegex(packages.PackagesError, re.escape(message)):
                packages.expand(table, purposes, ROWS, natively)
        with self.assertRaisesRegex(packages.PackagesError, ":2: not PURPOSE"):
            packages.parse("# comment\nbuild cmake\n")

    def test_rows_by_the_whole_value_of_a_column_in_the_architecture_tables_order(self):
        # The real rows: arm is none of them, though armhf and arm64 start so.
        rows = architectures.read_table()
        table = packages.parse(textwrap.dedent("""\
            arm\tdebian=arm\tlibc6:{debian}
            armhf\tdebian=armhf\tlibc6:{debian}
            late\tdebian=s390x\tlibc6:{debian}
            late\tdebian=arm64\tlibc6:{debian}
            late\tdebian=ppc64el\tlibc6:{debian}
            late\tdebian=armhf\tlibc6:{debian}
            """))
        cases = [
            ("no row's value", ["arm"], []),
            ("one row's value", ["armhf"], ["armhf"]),
            ("lines out of the rows' order", ["late"],
             [row["debian"] for row in rows if row["debian"] in ("s390x", "arm64", "ppc64el", "armhf")]),
        ]
        for title, purposes, debian in cases:
            with self.subTest(title):
                found, taken = packages.expand(table, purposes, rows, lambda row: False)
                self.assertEqual([row["debian"] for row in taken], debian)
                self.assertEqual(sorted(found), sorted(f"libc6:{name}" for name in debian))

    def test_whether_the_kernel_runs_a_rows_programs_itself_is_arch_tests_answer(self):
        # The real arch-test: this machine's own architecture, one that no
        # kernel here runs itself (whatever emulator is registered), and one
        # it does not know.
        own = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                             check=True).stdout.strip()
        self.assertTrue(packages.runs_natively({"debian": own}))
        self.assertFalse(packages.runs_natively({"debian": "s390x" if own != "s390x" else "riscv64"}))
        with self.assertRaisesRegex(packages.PackagesError, r"arch-test -n no-such-arch ended with status 2: "):
            packages.runs_natively({"debian": "no-such-arch"})

    def test_every_purpose_a_script_asks_for_is_in_the_table(self):
        # The table as it is, with the real architecture table's rows.
        table = packages.read()
        asked = {}
        # The scripts, and the READMEs, which tell a user to run
        # `scripts/lib.sh ensure_needs PURPOSE`.
        for script in sorted(list(SCRIPTS.glob("*.sh")) + list((ROOT / "tests").rglob("*.sh"))
                             + [ROOT / "README.md", ROOT / "README.ja.md"]):
            for line in script.read_text(encoding="utf-8").splitlines():
                call = re.search(r"(?:^|\s)ensure_needs((?:\s+[a-z][a-z0-9-]*)+)\s*(?:$|\||&&|;|>|\")", line)
                if call and not line.lstrip().startswith("#"):
                    for purpose in call.group(1).split():
                        asked.setdefault(purpose, script.name)
        # The purposes of the test command's stages, the platform tables' included.
        for name, labels, _ in configured_stages():
            if purpose := stage.purpose_of(labels):
                asked.setdefault(purpose, f"stage {name}")
        self.assertIn("wine-test-i686", asked)
        for purpose, script in asked.items():
            with self.subTest(purpose=purpose, script=script):
                self.assertIn(purpose, table)
        found, _ = packages.expand(table, list(table), packages.foreign_rows(), lambda row: False)
        self.assertTrue(all(re.fullmatch(r"[a-z0-9][a-z0-9+.-]*(:[a-z0-9]+)?", name) for name in found), found)


if __name__ == "__main__":
    unittest.main()
