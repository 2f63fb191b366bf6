"""The reader of the user documents (scripts/documents.py) on small
documents that show each fault it must find."""

import json
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

import documents

ENGLISH = textwrap.dedent("""\
    # Title

    English | [日本語](other.md)

    ## Usage

    ```sh
    tool out.txt 100
    ```

    Read [the codes](#failure-codes) and [the guide](guide.md#setting-up).

    ## Failure codes

    | code | message | meaning | errno |
    |---|---|---|---|
    | 3 | 不正なファイル名です | invalid name | `ENOENT`, `ENOTDIR` |
    | 6 | I/O エラー (6) | invalid handle | `EBADF` |

    | locale | timestamp |
    |---|---|
    | C, POSIX or none | `3/5/24 9:07:03 am` |
    | ja_JP.UTF-8 | `2024年03月05日 09:07:03`, after the label |
    """)

JAPANESE = textwrap.dedent("""\
    # Title

    [English](english.md) | 日本語

    ## 使い方

    ```sh
    tool out.txt 100
    ```

    [コード](#失敗のコード)と[ガイド](guide.md#setting-up)を参照。

    ## 失敗のコード

    | コード | メッセージ | 意味 | errno |
    |---|---|---|---|
    | 3 | 不正なファイル名です | 名前が不正 | `ENOENT`, `ENOTDIR` |
    | 6 | I/O エラー (6) | ハンドルが無効 | `EBADF` |

    | ロケール | タイムスタンプ |
    |---|---|
    | C、POSIX、未設定 | `3/5/24 9:07:03 am` |
    | ja_JP.UTF-8 | `2024年03月05日 09:07:03`。ラベルの後 |
    """)


def compare(english, japanese):
    return (documents.compare_code_blocks("en", english, "ja", japanese)
            + documents.compare_tables("en", english, "ja", japanese))


class TranslationInStepTest(unittest.TestCase):
    def test_a_faithful_translation_passes(self):
        self.assertEqual(compare(ENGLISH, JAPANESE), [])

    def test_each_shared_fact_changed_on_one_side_fails(self):
        cases = [
            ("a command", "tool out.txt 100", "tool out.txt 1000", "code block 1"),
            ("a fence's language", "```sh", "```console", "code block 1"),
            ("a code block added", "## Usage\n", "## Usage\n\n```\nextra\n```\n", "code blocks"),
            ("a message", "| 3 | 不正なファイル名です |", "| 3 | 不正なファイル名 |", "column 2"),
            ("a code", "| 6 | I/O エラー (6) | invalid handle |", "| 7 | I/O エラー (6) | invalid handle |",
             "key"),
            ("an errno", "`ENOENT`, `ENOTDIR`", "`ENOENT`", "code spans"),
            ("a timestamp", "`3/5/24 9:07:03 am`", "`3/5/24 9:07:03 pm`", "code spans"),
            ("a row", "| 6 | I/O エラー (6) | invalid handle | `EBADF` |\n", "", "rows"),
            ("a table", "| locale | timestamp |\n|---|---|\n", "", "tables"),
        ]
        for name, before, after, expected in cases:
            with self.subTest(name):
                self.assertIn(before, ENGLISH)
                problems = compare(ENGLISH.replace(before, after, 1), JAPANESE)
                self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_fenced_blocks_keep_their_fences_and_hide_their_contents(self):
        text = "a\n````md\n```\n# not a heading\n```\n````\n~~~\n[x](nowhere.md)\n~~~\n"
        self.assertEqual([block.text for block in documents.fenced_blocks(text)],
                         ["````md\n```\n# not a heading\n```\n````", "~~~\n[x](nowhere.md)\n~~~"])
        self.assertEqual(documents.headings(text), [])
        self.assertEqual(documents.links(text), [])

    def test_a_pipe_in_a_code_span_stays_in_its_cell(self):
        self.assertEqual(documents.split_row("| a | `x | y` | b \\| c |"), ["a", "`x | y`", "b \\| c"])
        # A row may leave out its outer pipes.
        self.assertEqual(documents.split_row("a | `x | y`"), ["a", "`x | y`"])


NUMBERED_ENGLISH = textwrap.dedent("""\
    # Title

    It takes 20 to 60 minutes on a 2-core x86-64 machine; `tool 100` and
    [the guide](guide.md#step-7) aside.

    | code | meaning |
    |---|---|
    | 3 | invalid name |

    ## Usage

    Arguments from the third on are ignored. It writes a line per prime,
    2,400 at most, in version 1.0.0, at midnight on 5 March 2024, 0.60 s.
    """)

NUMBERED_JAPANESE = textwrap.dedent("""\
    # タイトル

    2 コアの x86-64 マシンで 20〜60 分かかります。`tool 1000` と[ガイド](guide.md#step-8)は別です。

    | コード | 意味 |
    |---|---|
    | 4 | 名前が不正 |

    ## 使い方

    3 つ目以降の引数は無視されます。素数 1 つにつき 1 行、最大 2400 行、バージョン 1.0.0、2024 年 3 月 5 日の午前 0 時、０.6 秒。10 進数と 16 進数。
    """)


class NumbersInStepTest(unittest.TestCase):
    def compare(self, english=NUMBERED_ENGLISH, japanese=NUMBERED_JAPANESE):
        return documents.compare_numbers("en", english, "ja", japanese)

    def test_numbers_written_alike_or_as_english_words_pass(self):
        # Code spans, link targets and tables are left to the other checks.
        self.assertEqual(self.compare(), [])

    def test_a_number_changed_moved_or_left_out_fails(self):
        cases = [
            ("changed", NUMBERED_JAPANESE.replace("20〜60", "20〜70"),
             ["60 at en:3 is not in ja's section", "70 at ja:3 is not in en's section"]),
            ("left out", NUMBERED_JAPANESE.replace("2400", "多く"), ["2400 at en:13 is not in ja's section"]),
            ("added", NUMBERED_JAPANESE.replace("かかります", "かかります（9 秒）"),
             ["9 at ja:3 is not in en's section"]),
            ("moved to another section", NUMBERED_JAPANESE.replace("2 コア", "コア").replace("無視", "2 無視"),
             ["section 1", "2 at en:3 is not in ja's section", "section 2", "2 at ja:11 is not in en's section"]),
            ("a section fewer", NUMBERED_JAPANESE.replace("## 使い方", "使い方"), ["en has 2 sections, ja 1"]),
        ]
        for name, japanese, expected in cases:
            with self.subTest(name):
                problems = self.compare(japanese=japanese)
                for part in expected:
                    self.assertTrue(any(part in problem for problem in problems), (part, problems))
        self.assertEqual(len(self.compare(japanese=cases[0][1])), 2)

    def test_numbers_inside_names_are_not_numbers(self):
        found, _ = documents.prose_numbers([(1, "x86-64, i686, UTF-8, win32.zip, 100k, a 32-bit -5 and 09:07")])
        self.assertEqual(sorted(found), ["32", "5", "7", "9"])


INSTALLING = textwrap.dedent("""\
    # Title

    ## Quick start

    ```sh
    scripts/example.sh
    ```

    ## Install

    ```sh
    make install

    man tool
    ```

    ```
    ## not a heading, and not a command
    ```

    ```sh
    cp a \\
      b
    ```

    ## Reading the banners

    ```sh
    tool 100 | sed 's/x/y/'
    ```
    """)


class InstallCommandsTest(unittest.TestCase):
    def test_the_install_sections_commands_run_and_the_others_are_left_out_with_why(self):
        run, left_out = documents.install_plan(INSTALLING)
        self.assertEqual(run, [(12, "make install"), (14, "man tool"), (22, "cp a \\\n  b")])
        self.assertEqual([(line, command) for line, command, _ in left_out],
                         [(6, "scripts/example.sh"), (29, "tool 100 | sed 's/x/y/'")])
        self.assertIn("example step", left_out[0][2])

    def test_the_script_names_each_command_before_it_runs_and_stops_at_a_failure(self):
        with tempfile.TemporaryDirectory() as folder:
            readme = Path(folder) / "README.md"
            readme.write_text(INSTALLING.replace("make install", "echo made").replace("man tool", "false"))
            script = documents.install_script("README.md", readme.read_text())
            done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, cwd=folder, check=False)
            self.assertEqual((done.returncode, done.stdout), (1, "+ README.md:12: echo made\nmade\n+ README.md:14: false\n"))
            # As fresh-debian.sh asks for them.
            main = [sys.executable, documents.__file__]
            listed = subprocess.run(main + ["left-out", str(readme)], capture_output=True, text=True, check=False)
            self.assertEqual(listed.stdout.splitlines()[0], "README.md:6: scripts/example.sh (the example step runs it first)")
            made = subprocess.run(main + ["install-script", str(readme)], capture_output=True, text=True, check=False)
            self.assertEqual(made.stdout, script)

    def test_a_command_of_no_known_section_or_no_install_section_is_refused(self):
        cases = [(INSTALLING.replace("## Reading the banners", "## Something new"), "'Something new'"),
                 (INSTALLING.replace("## Install", "## Installing"), "'Installing'"),
                 ("```sh\ntool\n```\n\n" + INSTALLING, "section ''"),
                 ("# Title\n", "no command in a section 'Install'")]
        for text, expected in cases:
            with self.subTest(expected):
                with self.assertRaises(documents.CommandsError) as raised:
                    documents.install_plan(text)
                self.assertIn(expected, str(raised.exception))
        # A section whose reasons fit none of its commands.
        with self.assertRaises(documents.CommandsError):
            documents.install_plan(INSTALLING, {"Quick start": [("scripts/", "run first")],
                                                "Reading the banners": [("make", "x")]})
        main = [sys.executable, documents.__file__]
        self.assertEqual(subprocess.run(main + ["left-out", "/nonexistent/README.md"], capture_output=True,
                                        check=False).returncode, 1)
        self.assertEqual(subprocess.run(main, capture_output=True, check=False).returncode, 2)


class LinkTest(unittest.TestCase):
    def test_github_anchors(self):
        cases = [
            ("Timing it precisely", "timing-it-precisely"),
            ("Exit status: `0` and 1", "exit-status-0-and-1"),
            ("The maintainers' guide", "the-maintainers-guide"),
            ("失敗の報告", "失敗の報告"),
            ("ダウンロードの確認（任意）", "ダウンロードの確認任意"),
            ("Kestrelmoor3 の使い方", "kestrelmoor3-の使い方"),
            ("snake_case and [a link](x.md)", "snake_case-and-a-link"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading):
                self.assertEqual(documents.github_anchor(heading), anchor)

    def test_a_repeated_heading_is_numbered(self):
        self.assertEqual(documents.anchors("# A\n## A\n### A\n"), {"a", "a-1", "a-2"})

    def test_missing_files_and_anchors_are_named(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "guide.md").write_text("# Guide\n## Setting up\n")
            (root / "english.md").write_text(ENGLISH)
            (root / "other.md").write_text(JAPANESE)
            self.assertEqual(documents.broken_links(root / "other.md"), [])
            # Beside other.md there is no guide with that anchor, nor such a file.
            (root / "guide.md").write_text("# Guide\n## Set up\n")
            (root / "bad.md").write_text("[a](missing.md) [b](#nowhere) [c](https://example.org/x#y) "
                                         "`[d](in-code.md)` ![e](picture.png#z)\n")
            (root / "picture.png").write_bytes(b"")
            problems = documents.broken_links(root / "other.md") + documents.broken_links(root / "bad.md")
        self.assertEqual(len(problems), 4, problems)
        for expected in ("#setting-up", "missing.md: no such file", "#nowhere",
                         "picture.png#z: an anchor into a file that is not Markdown"):
            self.assertTrue(any(expected in problem for problem in problems), (expected, problems))


MANUAL_PAGE = textwrap.dedent("""\
    .SH EXAMPLES
    Time a run:
    .RS
    .EX
    $ \\fBKestrelmoor3 primes.txt 100\\fP
    .EE
    .RE
    .ks-message 3 "\\*[ks-m3]" "Invalid file name."
    .ks-message 6 "I/O \\*[ks-error] (6)" "Invalid handle."
    """)


class ManualPageTest(unittest.TestCase):
    def test_examples_and_codes_read(self):
        self.assertEqual(documents.man_examples(MANUAL_PAGE), ["$ \\fBKestrelmoor3 primes.txt 100\\fP\n"])
        self.assertEqual(documents.man_codes(MANUAL_PAGE), [("3", "\\*[ks-m3]"), ("6", "I/O \\*[ks-error] (6)")])

    def test_translated_prose_passes_and_a_changed_example_or_code_fails(self):
        japanese = MANUAL_PAGE.replace("Time a run:", "計ります。").replace("Invalid handle.", "ハンドルが無効。")
        self.assertEqual(documents.compare_manual_pages("en", MANUAL_PAGE, "ja", japanese), [])
        for before, after in [("primes.txt 100", "primes.txt 1000"), ("message 6", "message 7"),
                              # One failure code left out: the counts differ.
                              ('.ks-message 6 "I/O \\*[ks-error] (6)" "ハンドルが無効。"\n', "")]:
            with self.subTest(after):
                changed = japanese.replace(before, after)
                self.assertEqual(len(documents.compare_manual_pages("en", MANUAL_PAGE, "ja", changed)), 1)

    def test_the_japanese_strings_are_compared_as_text(self):
        english = '.ks-ja ks-m3 "\\[u4E0D]\\[u6B63]" "fusei"\n'
        self.assertEqual(documents.man_strings(english), {"ks-m3": "不正"})
        self.assertEqual(documents.compare_manual_pages("en", english, "ja", ".ds ks-m3 不正\n"), [])
        self.assertEqual(len(documents.compare_manual_pages("en", english, "ja", ".ds ks-m3 不明\n")), 1)
        self.assertEqual(len(documents.compare_manual_pages("en", english, "ja", "")), 1)


PRESETS = {
    "configurePresets": [{"name": "base", "hidden": True}, {"name": "release"}, {"name": "linux-arm"},
                         {"name": "linux-riscv64"}, {"name": "wine-test"}],
    "testPresets": [{"name": "linux-arm"}],
    "packagePresets": [{"name": "deb-linux-arm"}],
    "workflowPresets": [{"name": "package"}, {"name": "package-linux-arm"}],
}


class PresetTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.presets = Path(folder.name) / "CMakePresets.json"
        self.presets.write_text(json.dumps(PRESETS))

    def check(self, text):
        return documents.check_presets({"doc.md": text}, self.presets)

    def test_presets_are_read_from_the_option_and_preset_tables_alone(self):
        text = textwrap.dedent("""\
            Run `cmake --workflow --preset package` or `ctest --preset=linux-arm`.
            The preset `wine32-test`; the presets `linux-arm64` and `x`; プリセット `y`、`z`。
            Each has `cmake --workflow --preset package-linux-PROCESSOR` and `cmake --preset NAME`.

            | preset | what |
            |---|---|
            | `release`, `wine-test` | x |

            | stage | command |
            |---|---|
            | `linux-arm64` | `not-a-preset` |
            """)
        mentions, whole = documents.preset_mentions(text)
        self.assertEqual(sorted({name for _, name in mentions}),
                         ["NAME", "linux-arm", "package", "package-linux-PROCESSOR", "release", "wine-test"])
        self.assertEqual(whole, [])
        self.assertEqual(self.check(text), [])

    def test_unknown_names_fail_with_their_line(self):
        cases = [
            ("option", "x\n`cmake --workflow --preset wine32-test`", "doc.md:2: no preset 'wine32-test'"),
            ("hidden", "`cmake --preset base`", "no preset 'base'"),
            ("placeholder matching nothing", "`--preset linux-PROCESSOR-test`", "linux-PROCESSOR-test"),
            ("table", "| preset | x |\n|---|---|\n| `wine32-test` | y |", "doc.md:3: no preset 'wine32-test'"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                problems = self.check(text)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_a_table_claiming_every_preset_of_a_kind_must_name_each(self):
        table = "| configure preset | x |\n|---|---|\n| `release`, `wine-test` | y |\n| `linux-arm` | z |\n"
        self.assertEqual(self.check(table), ["doc.md:1: the table of every configure preset leaves out linux-riscv64"])
        self.assertEqual(self.check(table.replace("`linux-arm`", "`linux-arm`, `linux-riscv64`")), [])
        self.assertEqual(self.check(table.replace("`linux-arm`", "`linux-PROCESSOR`")), [])


if __name__ == "__main__":
    unittest.main()
