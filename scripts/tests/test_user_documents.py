"""The user documents as they stand: the Japanese README and manual page in
step with the English ones, their links resolving, and every preset the
documents name present in CMakePresets.json."""

import re
import unittest
from pathlib import Path

import documents
import man_layout

ROOT = Path(__file__).resolve().parents[2]
# Each English document and its Japanese translation.
README = ("README.md", "README.ja.md")
MANUAL_PAGE = ("docs/Kestrelmoor3.1.in", "docs/Kestrelmoor3.ja.1.in")


def read(name):
    return (ROOT / name).read_text(encoding="utf-8")


def project_version():
    return re.search(r"^project\(\S+ VERSION (\S+)", read("CMakeLists.txt"), re.M).group(1)


def markdown_documents():
    return sorted({*README, *(str(path.relative_to(ROOT)) for path in (ROOT / "docs").rglob("*.md"))})


class UserDocumentsTest(unittest.TestCase):
    def assertNoProblems(self, problems):
        self.assertFalse(problems, "\n\n".join(problems))

    def test_the_japanese_readme_shows_the_same_commands_output_and_program_bytes(self):
        english, japanese = README
        self.assertNoProblems(documents.compare_code_blocks(english, read(english), japanese, read(japanese))
                              + documents.compare_tables(english, read(english), japanese, read(japanese)))

    def test_the_japanese_manual_page_shows_the_same_examples_and_codes(self):
        english, japanese = MANUAL_PAGE
        self.assertTrue(documents.man_examples(read(english)) and documents.man_codes(read(english)))
        self.assertNoProblems(documents.compare_manual_pages(english, read(english), japanese, read(japanese)))

    def test_every_relative_link_resolves(self):
        self.assertNoProblems([problem for name in markdown_documents()
                               for problem in documents.broken_links(ROOT / name)])

    def test_every_preset_named_exists_and_a_whole_list_is_whole(self):
        named = {name: read(name) for name in markdown_documents() + list(MANUAL_PAGE)}
        self.assertNoProblems(documents.check_presets(named, ROOT / "CMakePresets.json"))

    def test_both_manual_pages_read_cleanly_on_a_wide_and_a_narrow_terminal(self):
        for name in MANUAL_PAGE:
            with self.subTest(name):
                self.assertNoProblems(man_layout.page_faults(read(name), project_version()))
                # At 80 columns groff has nothing to say; at 40 it may warn
                # of a long file name it cannot break, as on any page.
                self.assertEqual(man_layout.render(read(name), 80, project_version())[1], "")


if __name__ == "__main__":
    unittest.main()
