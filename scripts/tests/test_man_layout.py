"""The reader of a manual page's rendering (scripts/man_layout.py) on small
pages rendered by the real groff, each showing one fault it must find."""

import re
import unittest

import man_layout

VALUES = {"PROJECT_VERSION": "1.0.0"}
HEAD = ".mso ja.tmac\n.TH T 1 2026-12-15 \"T @PROJECT_VERSION@\"\n.ad l\n.SH A\n"
# Long enough that groff must break it at 24 columns, where the first break
# falls just after （.
LONG = "あいうえおかきくけこさしすせそたちつてと（なにぬねのはひふへほまみむめもやゆよ）、かきくけこ。"


def faults(body, columns=80):
    rendered, _ = man_layout.render(HEAD + body, columns, VALUES)
    return man_layout.spacing_faults(rendered)


class RenderedSpacingTest(unittest.TestCase):
    def test_each_source_form_that_shows_a_stray_space_fails(self):
        cases = [
            ("a line break after 。", "最初の文です。\n次の文です。\n", "beside Japanese punctuation"),
            ("a line break after 、", "例:\n.BR 100 、\n.B 200\nです。\n", "beside Japanese punctuation"),
            ("a blank typed after 。", "上限です。 2 未満は空です。\n", "beside Japanese punctuation"),
            ("a blank before a bold word", "開始のバナーでは \\fB開始\\fPです。\n", "between Japanese characters"),
            ("a line break between words", "すべての C.\\c\n.I 文字コード\nロケール\n", "between Japanese characters"),
        ]
        for name, body, expected in cases:
            with self.subTest(name):
                found = faults(body)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_a_blank_on_either_side_of_japanese_punctuation_fails(self):
        # After an ASCII word, so that only the punctuation beside the blank
        # tells it from English spacing.
        for name, body, gap in [("before 、", "上限は \\fB100\\fP\n、次は 200 です。\n", "100 、"),
                                ("before 」", "ラベル「\\fBTolvane6(\\fP\n」です。\n", "Tolvane6( 」"),
                                ("after 。", "上限です。\n\\fB100\\fP は\\:上限です。\n", "。 100")]:
            with self.subTest(name):
                found = faults(body)
                self.assertEqual(len(found), 1, found)
                self.assertIn("beside Japanese punctuation", found[0])
                self.assertIn(repr(gap)[1:-1], found[0])

    def test_blanks_a_justified_line_widens_beside_japanese_punctuation_fail(self):
        # Justified (.ad b), groff widens the blanks of a short line; here
        # the only blank beside 、 becomes two or more.
        body = ".ad b\nalphabetagamma 、deltaeps zeta\netathetaiotakappalambdamu\n"
        rendered, _ = man_layout.render(HEAD + body, 40, VALUES)
        widened = re.search(r"a {2,}、", rendered)
        self.assertTrue(widened, rendered)
        found = man_layout.spacing_faults(rendered)
        self.assertEqual(len(found), 1, found)
        self.assertIn(widened.group(0), found[0])

    def test_groff_ends_a_line_with_an_opening_bracket(self):
        found = faults(LONG + "\n", columns=24)
        self.assertTrue(found and all("opening bracket ends the line" in fault for fault in found), found)
        self.assertIn("（'", found[0])

    def test_japanese_written_as_groff_joins_it_passes(self):
        body = ("2 から \\fIN\\fP までの数で割ります。例: \\fB100\\fP、\\fB+10\\fP、\\fB007\\fP (7)。"
                "次の文も同じ行に続けます。\n.PP\nThe C locale. Two sentences, English spacing.\n"
                ".TP\n.B 0\n使い方の行を表示した。\n")
        for columns in (80, 40, 24):
            with self.subTest(columns=columns):
                self.assertEqual(faults(body, columns), [])

    def test_closing_punctuation_starting_a_line_fails(self):
        # ja.tmac keeps groff from doing this; the reader must still see it.
        self.assertEqual(man_layout.spacing_faults("       あいう\n       、かきく\n       」です"),
                         ["line 2: punctuation starts the line: '、かきく'",
                          "line 3: punctuation starts the line: '」です'"])

    def test_a_rendering_that_never_ends_is_reported(self):
        # groff 1.22.4 loops, printing blank lines for ever, on this paragraph
        # at 40 columns: an indented run it has no place to break.
        body = (".TP\n.I L\nx\n.IP\nや \\fB$\\fP だけのもの、\\fB+$10\\fP（接頭辞の前の符号）、\\fB00x10\\fP"
                "（接頭辞は先頭に置く必要があります）、\\fB2147483648\\fP、\\fB$100000000\\fP。\n")
        with self.assertRaises(man_layout.RenderingHangs):
            man_layout.render(HEAD + body, 40, VALUES, seconds=3)
        self.assertEqual(man_layout.render(HEAD + body, 80, VALUES)[1], "")


class PageAtEveryWidthTest(unittest.TestCase):
    def test_every_emphasized_word_is_read_from_the_source(self):
        source = ('.B Kestrelmoor3\n.I OutPutFileName\n.RI [ LimitCount ]\n.BR iconv (1),\n.BI LANG= value\n'
                  'text \\fBLC_ALL=C man\\fP and \\fI$output\\-data\\fP.\n.\\" \\fBcomment\\fP\n')
        self.assertEqual(man_layout.emphasized_words(source),
                         {"Kestrelmoor3", "OutPutFileName", "LimitCount", "iconv", "LANG=", "value", "LC_ALL=C", "man",
                          "$output-data"})

    def test_a_name_hyphenated_at_a_line_end_fails_and_hy_0_keeps_it_whole(self):
        body = "".join(f"Read \\fIOutPutFileName\\fP and \\fILimitCount\\fP, then run {n}.\n" for n in range(8))
        english = '.TH T 1 2026-12-15 "T 1"\n.SH A\n' + body
        split = [fault for columns in (40, 60)
                 for fault in man_layout.page_faults(english, VALUES, widths=[columns])]
        self.assertTrue(split and all("is split" in fault for fault in split), split)
        self.assertTrue(any("\u2010" in fault for fault in split), split)
        self.assertEqual(man_layout.page_faults(".nr HY 0\n" + english, VALUES, widths=[40, 60]), [])

    def test_a_name_split_at_its_own_hyphen_fails(self):
        found = man_layout.split_words("       see the file primes-\n       100k.txt here", {"primes-100k.txt"})
        self.assertEqual(found, ["line 1: 'primes-100k.txt' is split: 'primes-' / '100k.txt'"])
        self.assertEqual(man_layout.split_words("       a two-\n       digit -n", {"-d", "-n"}), [])

    def test_a_command_split_at_a_blank_is_found_with_its_punctuation(self):
        commands = {("ulimit", "-f"), ("LC_ALL=C", "man", "Kestrelmoor3")}
        cases = [
            ("alone", "       a limit, ulimit\n       -f here", ["'ulimit -f' is split: 'ulimit' / '-f'"]),
            ("in brackets", "       a (ulimit\n       -f).", ["'ulimit -f' is split"]),
            ("in Japanese", "       上限（ulimit\n       -f）を超えた。", ["'ulimit -f' is split"]),
            ("after its second word", "       run LC_ALL=C man\n       Kestrelmoor3.",
             ["'LC_ALL=C man Kestrelmoor3' is split: 'LC_ALL=C man' / 'Kestrelmoor3'"]),
            ("on one line", "       ulimit -f\n       next", []),
            ("part of a longer word", "       xulimit\n       -f", []),
            ("a longer word after it", "       ulimit\n       -fx", []),
        ]
        for name, rendered, expected in cases:
            with self.subTest(name):
                found = man_layout.split_commands(rendered, commands)
                self.assertEqual(len(found), len(expected), found)
                for fault, part in zip(found, expected):
                    self.assertIn(part, fault)

    def test_a_command_of_the_source_is_kept_whole_from_44_columns_with_unbreakable_blanks(self):
        sentence = "Words before the command to push it to the end of a line, then \\fBLC_ALL=C{0}man{0}Kestrelmoor3\\fP.\n"
        source = '.nr HY 0\n.TH T 1 2026-12-15 "T 1"\n.SH A\n' + "".join(sentence.format(" ") for _ in range(12))
        self.assertEqual(man_layout.emphasized_commands(source), {("LC_ALL=C", "man", "Kestrelmoor3")})
        widths = range(44, 80)
        found = man_layout.page_faults(source, VALUES, widths=widths)
        self.assertTrue(found and all("'LC_ALL=C man Kestrelmoor3' is split" in fault for fault in found), found)
        # Below 44 columns a split is no fault.
        self.assertFalse([fault for fault in man_layout.page_faults(source, VALUES, widths=range(30, 44))
                          if "is split" in fault])
        kept = source.replace(sentence.format(" "), sentence.format("\\~"))
        self.assertEqual(man_layout.page_faults(kept, VALUES, widths=widths), [])

    def test_groff_warns_only_where_the_page_is_too_narrow_for_it(self):
        body = ".TP\n.B C\n" + "x" * 40 + "\n"
        source = '.TH T 1 2026-12-15 "T 1"\n.SH A\n' + body
        self.assertEqual(man_layout.page_faults(source, VALUES, widths=[43, 80]), [])
        found = man_layout.page_faults(source, VALUES, widths=[44, 50])
        self.assertEqual([fault.split(",")[0] for fault in found], ["44 columns", "50 columns"])
        self.assertIn("can't break line", found[0])

    def test_a_width_that_never_finishes_is_a_fault(self):
        body = ".TP\n.I L\n名前（ab）は\n"
        found = man_layout.page_faults(HEAD + body, VALUES, widths=[20, 80], seconds=3)
        self.assertEqual(len(found), 1, found)
        self.assertIn("did not finish", found[0])
        self.assertIn("at 20 columns", found[0])


if __name__ == "__main__":
    unittest.main()
