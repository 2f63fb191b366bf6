"""The user documents as they stand: the Japanese README and manual page in
step with the English ones (the READMEs' numbers too, section by section),
both pages reading cleanly at every terminal width, the READMEs stating the
descriptions the build fills in elsewhere, their links resolving, and every
preset the documents name present in CMakePresets.json."""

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


def build_values():
    """What the build fills into the manual pages (@NAME@), read from where
    CMakeLists.txt states it: the version and the two descriptions."""
    cmake = read("CMakeLists.txt")
    return {"PROJECT_VERSION": re.search(r"^project\(\S+ VERSION (\S+)", cmake, re.M).group(1),
            "PROJECT_DESCRIPTION": re.search(r'^project\(\S+ .*?DESCRIPTION "([^"]+)"', cmake, re.M | re.S).group(1),
            "KESTRELMOOR3_DESCRIPTION_JA": re.search(r'^set\(KESTRELMOOR3_DESCRIPTION_JA "([^"]+)"\)', cmake,
                                                     re.M).group(1)}


def first_paragraph(markdown):
    """The README's first paragraph of prose after its title and language
    links, its lines joined as Markdown joins them."""
    paragraphs = [part for part in re.split(r"\n\s*\n", markdown) if not part.lstrip().startswith("#")]
    return " ".join(paragraphs[1].split())


def markdown_documents():
    return sorted({*README, *(str(path.relative_to(ROOT)) for path in (ROOT / "docs").rglob("*.md"))})


class UserDocumentsTest(unittest.TestCase):
    def assertNoProblems(self, problems):
        self.assertFalse(problems, "\n\n".join(problems))

    def test_the_japanese_readme_shows_the_same_commands_output_program_bytes_and_numbers(self):
        english, japanese = README
        self.assertNoProblems([problem for compare in (documents.compare_code_blocks, documents.compare_tables,
                                                       documents.compare_numbers)
                               for problem in compare(english, read(english), japanese, read(japanese))])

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

    def test_both_manual_pages_read_cleanly_at_every_terminal_width(self):
        for name in MANUAL_PAGE:
            with self.subTest(name):
                self.assertNoProblems(man_layout.page_faults(read(name), build_values()))

    def test_each_readme_opens_with_the_description_the_build_fills_in(self):
        values = build_values()
        for name, description in zip(README, (values["PROJECT_DESCRIPTION"], values["KESTRELMOOR3_DESCRIPTION_JA"])):
            with self.subTest(name):
                self.assertIn(description, first_paragraph(read(name)))


if __name__ == "__main__":
    unittest.main()
