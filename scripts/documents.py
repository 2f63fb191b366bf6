"""Reading the user documents: the fenced blocks, tables, links and headings
of Markdown, the examples and failure codes of a manual page's source, and
the CMake preset names a document gives: in `--preset NAME` and in tables
headed "preset".

The checks built on them keep a document and its translation in step: the
commands, program output and program bytes they show are shared facts, so
they must be the same in both; only the prose around them is translated.
Each check returns a list of problems, each naming the file and line, so a
test can show them all at once.
"""

import json
import re
import shlex
import sys
import unicodedata
from dataclasses import dataclass
from pathlib import Path

from presets import visible_names

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
# [text](target) and ![alt](target); the target ends at a blank or ')'.
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")


@dataclass
class Block:
    line: int  # of the opening fence, counted from 1
    text: str  # from the opening fence to the closing one, both included


@dataclass
class Row:
    line: int
    cells: list


@dataclass
class Table:
    line: int
    header: list
    rows: list  # the body's rows, without the header and delimiter rows


def split_fences(text):
    """The fenced code blocks, and the other lines as (line number, line)."""
    blocks, prose = [], []
    lines = text.split("\n")
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            prose.append((index + 1, lines[index]))
            index += 1
            continue
        fence = opening.group(1)
        end = index + 1
        while end < len(lines) and not re.match(r"^ {0,3}" + re.escape(fence[0]) + "{%d,}\\s*$" % len(fence),
                                                 lines[end]):
            end += 1
        blocks.append(Block(index + 1, "\n".join(lines[index:end + 1])))
        index = end + 1
    return blocks, prose


def fenced_blocks(text):
    return split_fences(text)[0]


def without_code_spans(line):
    return CODE_SPAN.sub(lambda match: " " * len(match.group(0)), line)


def code_spans(text):
    """The contents of the `code spans` of a piece of prose, in order."""
    return [match.group(2) for match in CODE_SPAN.finditer(text)]


def headings(text, deepest=6):
    """(line number, text) of each heading outside fenced blocks, down to
    level `deepest`."""
    return [(number, found.group(2)) for number, line in split_fences(text)[1]
            if (found := ATX_HEADING.match(line)) and len(found.group(1)) <= deepest]


def github_anchor(heading):
    """The anchor GitHub gives a heading: its text as rendered, lower case,
    every character dropped that is not a letter, digit, mark, connector,
    hyphen or blank, and each blank a hyphen. Japanese letters stay as they
    are; Japanese punctuation goes."""
    rendered = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    rendered = re.sub(r"<[^>]+>", "", rendered)
    kept = []
    for character in rendered.lower():
        if character == " ":
            kept.append("-")
        elif character == "-" or unicodedata.category(character)[0] in "LNM" or \
                unicodedata.category(character) == "Pc":
            kept.append(character)
    return "".join(kept)


def anchors(text):
    """Every heading's anchor; a repeated one gets -1, -2, ... as on GitHub."""
    seen, result = {}, set()
    for _, heading in headings(text):
        anchor = github_anchor(heading)
        if anchor in seen:
            seen[anchor] += 1
            anchor = f"{anchor}-{seen[anchor]}"
        else:
            seen[anchor] = 0
        result.add(anchor)
    return result


def links(text):
    """(line, target) of each link and image outside code."""
    found = []
    for number, line in split_fences(text)[1]:
        for match in LINK.finditer(without_code_spans(line)):
            found.append((number, match.group(1)))
    return found


def broken_links(path):
    """Relative links of a Markdown file whose file or #anchor is missing."""
    path = Path(path)
    problems = []
    for number, target in links(path.read_text(encoding="utf-8")):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # https:, mailto:, ...: not relative
        file_part, _, anchor = target.partition("#")
        linked = (path.parent / file_part).resolve() if file_part else path.resolve()
        where = f"{path.name}:{number}: {target}"
        if not linked.exists():
            problems.append(f"{where}: no such file")
        elif anchor:
            if linked.is_dir() or linked.suffix != ".md":
                problems.append(f"{where}: an anchor into a file that is not Markdown")
            elif anchor not in anchors(linked.read_text(encoding="utf-8")):
                problems.append(f"{where}: {linked.name} has no heading with anchor #{anchor}")
    return problems


def split_row(line):
    """A table row's cells; a | inside a code span or escaped stays in its cell."""
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    if body.endswith("|") and not body.endswith("\\|"):
        body = body[:-1]
    cells, current, index = [], [], 0
    while index < len(body):
        if body[index] == "\\" and index + 1 < len(body):
            current.append(body[index:index + 2])
            index += 2
            continue
        span = CODE_SPAN.match(body, index) if body[index] == "`" else None
        if span:
            current.append(span.group(0))
            index = span.end()
            continue
        if body[index] == "|":
            cells.append("".join(current).strip())
            current = []
        else:
            current.append(body[index])
        index += 1
    cells.append("".join(current).strip())
    return cells


def tables(text):
    found = []
    prose = split_fences(text)[1]
    index = 0
    while index < len(prose):
        number, line = prose[index]
        following = prose[index + 1][1] if index + 1 < len(prose) else ""
        if line.lstrip().startswith("|") and re.fullmatch(r"\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*", following):
            table = Table(number, split_row(line), [])
            index += 2
            while index < len(prose) and prose[index][1].lstrip().startswith("|"):
                table.rows.append(Row(prose[index][0], split_row(prose[index][1])))
                index += 1
            found.append(table)
        else:
            index += 1
    return found


def has_japanese(text):
    return any(unicodedata.name(character, "").startswith(("CJK", "HIRAGANA", "KATAKANA"))
               for character in text)


def row_key(row):
    """What identifies a row in every language: the first word of its first
    cell (a code, a status, a locale name, an OS)."""
    first = row.cells[0].strip() if row.cells else ""
    return re.split(r"[\s,、（(]", first, maxsplit=1)[0]


def row_program_bytes(row):
    """The program's bytes a row holds, as its key and every code span in
    column order."""
    return row_key(row), [span for cell in row.cells for span in code_spans(cell)]


def compare_code_blocks(english_name, english, translation_name, translation):
    problems = []
    ours, theirs = fenced_blocks(english), fenced_blocks(translation)
    for position, (mine, other) in enumerate(zip(ours, theirs), 1):
        if mine.text != other.text:
            problems.append(f"code block {position}: {english_name}:{mine.line} and {translation_name}:{other.line} "
                            f"differ:\n{mine.text}\n---\n{other.text}")
    if len(ours) != len(theirs):
        extra = ours[len(theirs):] or theirs[len(ours):]
        owner = english_name if len(ours) > len(theirs) else translation_name
        problems.append(f"{english_name} has {len(ours)} code blocks, {translation_name} {len(theirs)}; "
                        f"the first unmatched one is {owner}:{extra[0].line}")
    return problems


def compare_tables(english_name, english, translation_name, translation):
    """Each table's rows, paired in order, must name the same program bytes."""
    problems = []
    ours, theirs = tables(english), tables(translation)
    if len(ours) != len(theirs):
        problems.append(f"{english_name} has {len(ours)} tables, {translation_name} {len(theirs)}")
    for mine, other in zip(ours, theirs):
        where = f"the table at {english_name}:{mine.line} and {translation_name}:{other.line}"
        if len(mine.rows) != len(other.rows):
            problems.append(f"{where}: {len(mine.rows)} rows against {len(other.rows)}")
        for row, translated in zip(mine.rows, other.rows):
            here = f"{english_name}:{row.line} and {translation_name}:{translated.line}"
            if row_program_bytes(row) != row_program_bytes(translated):
                problems.append(f"{here}: the key and code spans differ: {row_program_bytes(row)} "
                                f"against {row_program_bytes(translated)}")
            for column, cell in enumerate(row.cells):
                # In the English document, Japanese outside code is only ever
                # the program's own words, which the translation keeps.
                if has_japanese(without_code_spans(cell)) and (column >= len(translated.cells) or translated.cells[column] != cell):
                    other_cell = translated.cells[column] if column < len(translated.cells) else "nothing"
                    problems.append(f"{here}: column {column + 1} holds the program's text {cell!r}, "
                                    f"the translation {other_cell!r}")
    return problems


# The numbers of the prose, section by section.

# A number of the prose: digits with a decimal part or a version's further
# parts, not inside a name (x86-64, UTF-8, i686, win32) or a word (100k).
NUMBER = re.compile(r"(?<![A-Za-z_0-9.])(?<![A-Za-z0-9]-)\d+(?:\.\d+)*(?![A-Za-z_0-9])")
# Japanese words made with a number, which are not one: 10 進数 (decimal)
# and 16 進数 (hexadecimal).
JAPANESE_NUMBER_WORDS = re.compile(r"\d+\s*進")
# A thousands separator, as in 2,400: dropped before the numbers are read.
THOUSANDS = re.compile(r"(?<=\d),(?=\d{3}(?!\d))")
# English words that stand for a number, where a translation may write the
# number in digits (a line: 1 行; the second line: 2 行目; March: 3 月).
NUMBER_WORDS = {word: value for value, words in enumerate([
    "zero", "a an one once first single", "two twice second double", "three third", "four fourth",
    "five fifth", "six sixth", "seven seventh", "eight eighth", "nine ninth", "ten tenth", "eleven",
    "twelve"]) for word in words.split()}
NUMBER_WORDS.update({"midnight": 0, "noon": 12})
NUMBER_WORDS.update({month: number for number, month in enumerate(
    "january february march april may june july august september october november december".split(), 1)})


def number_value(token):
    """A number as compared: 09 and 9 alike, 0.60 and 0.6 alike."""
    whole, _, rest = token.partition(".")
    if rest and "." not in rest:
        return f"{int(whole)}.{rest.rstrip('0')}".rstrip(".")
    return token if rest else str(int(token))


def sections(text):
    """The document cut at its level-1 and level-2 headings, as (heading, [(line
    number, prose line), ...]) in order; fenced blocks and tables left out."""
    found = [("", [])]
    for number, line in split_fences(text)[1]:
        heading = ATX_HEADING.match(line)
        if heading and len(heading.group(1)) <= 2:
            found.append((heading.group(2), []))
        elif not line.lstrip().startswith("|"):
            found[-1][1].append((number, line))
    return [section for section in found if section[0] or section[1]]


def prose_numbers(lines):
    """{number: the line it is first on} of prose lines, outside code spans
    and link targets, and the set of numbers its English words stand for."""
    numbers, words = {}, set()
    for number, line in lines:
        text = re.sub(r"\]\([^)]*\)", "]", without_code_spans(line))
        text = JAPANESE_NUMBER_WORDS.sub(" ", unicodedata.normalize("NFKC", THOUSANDS.sub("", text)))
        for match in NUMBER.finditer(text):
            numbers.setdefault(number_value(match.group(0)), number)
        words.update(NUMBER_WORDS[word] for word in re.findall(r"[a-z]+", text.lower()) if word in NUMBER_WORDS)
    return numbers, {str(value) for value in words}


def compare_numbers(english_name, english, translation_name, translation):
    """Each section's prose must give the same numbers in both languages,
    sections paired in order: a number of one that the other lacks is a
    problem, but for a number the translation writes in digits where the
    English has a word for it."""
    problems = []
    ours, theirs = sections(english), sections(translation)
    if len(ours) != len(theirs):
        problems.append(f"{english_name} has {len(ours)} sections, {translation_name} {len(theirs)}")
    for position, ((heading, lines), (translated_heading, translated_lines)) in enumerate(zip(ours, theirs), 1):
        mine, words = prose_numbers(lines)
        other, _ = prose_numbers(translated_lines)
        where = f"section {position} ({heading or 'before the first heading'!r} and {translated_heading or '-'!r})"
        for value, line in mine.items():
            if value not in other:
                problems.append(f"{where}: {value} at {english_name}:{line} is not in {translation_name}'s section")
        for value, line in other.items():
            if value not in mine and value not in words:
                problems.append(f"{where}: {value} at {translation_name}:{line} is not in {english_name}'s section")
    return problems


# The README's shell commands, as the plain-Debian check runs them.

# The section whose commands the check runs, after the quick start's example.
INSTALL_SECTION = "Install"
# Why the check leaves out each other section's commands: {heading: [(how
# the command starts, why), ...]}, the first that fits ("" fits any).
LEFT_OUT = {
    "Quick start": [("scripts/example.sh", "the example step runs it first"),
                    ("", "a timed run of several seconds, not an install")],
    "Timing a run and comparing machines": [("", "timing runs of seconds to minutes, not an install")],
    "Reading the banners": [("", "reading a run's banners, not an install")],
    "Windows: the zip, checking a download": [
        ("sha256sum", "it needs the release's artifacts and their SHA256SUMS"),
        ("", "the Windows zip: a download of the mingw-w64 cross compilers; the test command's windows stages "
             "build and check the zip")],
}


class CommandsError(Exception):
    """The README has a command the check cannot place."""


def shell_commands(text):
    """(section heading, line, command) of each command of the ```sh blocks,
    a line ended by a backslash joined with the next one; the heading is the
    last level-1 or level-2 one above the block, "" where there is none."""
    above = headings(text, deepest=2)
    commands = []
    for block in split_fences(text)[0]:
        if not block.text.startswith("```sh\n"):
            continue
        heading = ([name for number, name in above if number < block.line] or [""])[-1]
        pending = None
        for offset, command in enumerate(block.text.split("\n")[1:-1], 1):
            pending = (pending[0], pending[1] + "\n" + command) if pending else (block.line + offset, command)
            if not command.endswith("\\"):
                if pending[1].strip():
                    commands.append((heading, *pending))
                pending = None
    return commands


def install_plan(text, left_out_table=None):
    """([(line, command)] the check runs, in order, and [(line, command,
    why)] it leaves out, by left_out_table (LEFT_OUT unless given))."""
    table = LEFT_OUT if left_out_table is None else left_out_table
    run, left_out = [], []
    for heading, line, command in shell_commands(text):
        if heading == INSTALL_SECTION:
            run.append((line, command))
            continue
        why = [why for start, why in table.get(heading, []) if command.startswith(start)]
        if not why:
            raise CommandsError(f"line {line}: the command {command!r} of section {heading!r} is neither run nor "
                                f"left out with a reason (documents.py, LEFT_OUT)")
        left_out.append((line, command, why[0]))
    if not run:
        raise CommandsError(f"no command in a section {INSTALL_SECTION!r}")
    return run, left_out


def install_script(name, text):
    """The bash script that runs the install commands of the README `name`
    one by one, each named before it runs, stopping at the first that fails."""
    run, _ = install_plan(text)
    lines = ["set -e"]
    for line, command in run:
        lines += [f"echo {shlex.quote(f'+ {name}:{line}: {command}')}", command]
    return "\n".join(lines) + "\n"


# Manual pages (the roff sources under docs/).

def man_examples(text):
    """Each .EX ... .EE block of a manual page, as its lines."""
    return re.findall(r"^\.EX\n(.*?)^\.EE$", text, re.S | re.M)


def man_codes(text):
    """(code, message) of each failure message (.ks-message CODE "MESSAGE" ...)."""
    return re.findall(r'^\.ks-message\s+(\S+)\s+"([^"]*)"', text, re.M)


def man_strings(text):
    """{name: text} of the page's strings of the program's Japanese: the
    English page defines them with .ks-ja NAME "\\[uXXXX]..." ROMANIZED, the
    Japanese page with .ds NAME TEXT."""
    found = {}
    for name, value in re.findall(r'^\.ks-ja\s+(\S+)\s+"([^"]*)"', text, re.M):
        found[name] = re.sub(r"\\\[u([0-9A-F]{4,5})\]", lambda match: chr(int(match.group(1), 16)), value)
    for name, value in re.findall(r"^\.ds\s+(ks-\S+)\s+(.*)$", text, re.M):
        found[name] = value
    # \& prints nothing: a page may put it between two characters to keep
    # a line from breaking there.
    return {name: value.replace("\\&", "") for name, value in found.items()}


def compare_manual_pages(english_name, english, translation_name, translation):
    problems = []
    ours, theirs = man_strings(english), man_strings(translation)
    for name, value in ours.items():
        if theirs.get(name) != value:
            problems.append(f"{translation_name}: the string {name} is {theirs.get(name)!r}, "
                            f"in {english_name} {value!r}")
    for what, ours, theirs in (("example (.EX ... .EE)", man_examples(english), man_examples(translation)),
                               ("failure code and message", man_codes(english), man_codes(translation))):
        for position, (mine, other) in enumerate(zip(ours, theirs), 1):
            if mine != other:
                problems.append(f"{english_name} and {translation_name} differ in {what} {position}:\n"
                                f"{mine}\n---\n{other}")
        if len(ours) != len(theirs):
            problems.append(f"{english_name} has {len(ours)} of each {what}, {translation_name} {len(theirs)}")
    return problems


# Preset names.

PRESET_KINDS = ("configure", "build", "test", "package", "workflow")
# A placeholder in a name: an upper-case word (linux-PROCESSOR) or "...".
PLACEHOLDER = re.compile(r"[A-Z][A-Z_]*[A-Z]|\.\.\.")
PRESET_NAME = r"[A-Za-z0-9_.-]+"
# "--preset NAME", in commands, code spans and code blocks alike. Running
# prose is not read: a preset named there is named in one of these two ways
# too, or not checked.
OPTION = re.compile(r"--preset[ =](" + PRESET_NAME + ")")


def read_presets(path):
    """{kind: [name, ...]} of CMakePresets.json, hidden presets left out."""
    data = json.loads(Path(path).read_text(encoding="utf-8"))
    return {kind: visible_names(data, kind + "Presets") for kind in PRESET_KINDS}


def preset_table_kind(header):
    """A table whose first column is headed "preset" names presets there;
    headed "KIND preset", it claims to name every preset of that kind."""
    first = header[0].strip().lower() if header else ""
    if first == "preset":
        return "some"
    for kind in PRESET_KINDS:
        if first == kind + " preset":
            return kind
    return None


def preset_mentions(text):
    """(line, name) of each preset name given as `--preset NAME` or in the
    first column of a table headed "preset" or "KIND preset", and the tables
    that claim a whole list as (line, kind, [names])."""
    mentions = []
    line_starts = [0] + [match.end() for match in re.finditer("\n", text)]

    def line_of(offset):
        # next() always finds one: line_starts[0] is 0, so some line starts at or before the offset.
        return next(number for number in range(len(line_starts), 0, -1) if line_starts[number - 1] <= offset)  # pragma: no branch

    for match in OPTION.finditer(text):
        mentions.append((line_of(match.start()), match.group(1)))
    whole = []
    for table in tables(text):
        kind = preset_table_kind(table.header)
        if not kind:
            continue
        names = [(row.line, name) for row in table.rows for name in code_spans(row.cells[0])]
        mentions.extend(names)
        if kind != "some":
            whole.append((table.line, kind, [name for _, name in names]))
    return sorted(set(mentions)), whole


def name_matches(name, presets):
    """Whether a mentioned name is a preset, or, with a placeholder, stands
    for at least one."""
    if name.isupper() or name == "...":
        return True  # NAME, PRESET: a placeholder alone
    if not PLACEHOLDER.search(name):
        return name in presets
    pattern = "".join("[a-z0-9_]+(?:-[a-z0-9_]+)*" if PLACEHOLDER.fullmatch(part) else re.escape(part)
                      for part in re.split("(" + PLACEHOLDER.pattern + ")", name))
    return any(re.fullmatch(pattern, preset) for preset in presets)


def check_presets(documents, presets_path):
    """Every preset a document names exists, and a table claiming every
    preset of a kind names each. documents: {display name: text}."""
    presets = read_presets(presets_path)
    every = {name for names in presets.values() for name in names}
    problems = []
    for name, text in documents.items():
        mentions, whole = preset_mentions(text)
        for line, preset in mentions:
            if not name_matches(preset, every):
                problems.append(f"{name}:{line}: no preset {preset!r} in {Path(presets_path).name}")
        for line, kind, listed in whole:
            missing = [preset for preset in presets[kind]
                       if not any(name_matches(entry, {preset}) for entry in listed)]
            if missing:
                problems.append(f"{name}:{line}: the table of every {kind} preset leaves out {', '.join(missing)}")
    return problems


def main(argv):
    """documents.py install-script README | left-out README: the script of
    the README's install commands, or one line for each command the check
    leaves out, with why."""
    if len(argv) != 2 or argv[0] not in ("install-script", "left-out"):
        print("usage: documents.py install-script|left-out README", file=sys.stderr)
        return 2
    path = Path(argv[1])
    try:
        if argv[0] == "install-script":
            sys.stdout.write(install_script(path.name, path.read_text(encoding="utf-8")))
        else:
            for line, command, why in install_plan(path.read_text(encoding="utf-8"))[1]:
                print(f"{path.name}:{line}: {' '.join(command.replace(chr(92) + chr(10), ' ').split())} ({why})")
    except (OSError, CommandsError) as error:
        print(f"documents.py: {path}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
