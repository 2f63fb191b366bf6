"""The reader of a manual page's rendering (scripts/man_layout.py) on small
pages rendered by the real groff, each showing one fault it must find."""

import unittest

import man_layout

HEAD = ".mso ja.tmac\n.TH T 1 2026-12-15 \"T @PROJECT_VERSION@\"\n.ad l\n.SH A\n"
# Long enough that groff must break it at 24 columns, where the first break
# falls just after （.
LONG = "あいうえおかきくけこさしすせそたちつてと（なにぬねのはひふへほまみむめもやゆよ）、かきくけこ。"


def faults(body, columns=80):
    rendered, _ = man_layout.render(HEAD + body, columns, "1.0.0")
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
            man_layout.render(HEAD + body, 40, "1.0.0", seconds=3)
        self.assertEqual(man_layout.render(HEAD + body, 80, "1.0.0")[1], "")


if __name__ == "__main__":
    unittest.main()
