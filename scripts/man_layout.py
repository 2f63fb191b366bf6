"""A manual page as it reads on a terminal: rendered the way man renders it,
and the faults of Japanese typesetting that only the rendering shows.

groff joins the lines of a paragraph with a blank, which English wants and
Japanese does not: a source line break after 。 or 、 shows as a stray
half-width space, and so does a macro such as .BR that puts Japanese
punctuation in a word of its own. groff 1.22.4 also breaks a line after an
opening bracket such as （, whatever ja.tmac says of it. None of this is
visible in the source, so it is checked in what man shows.
"""

import re
import subprocess

# The widths a page is read at: a common terminal and a narrow one, where
# groff must break lines in other places.
TERMINAL_WIDTHS = (80, 40)
# A whole page renders in well under a second; groff 1.22.4 can loop for
# ever on a run it cannot break at a narrow width.
RENDER_SECONDS = 30

# Japanese punctuation: the ideographic comma and full stop, brackets and
# quotes, and the full-width forms of ASCII punctuation.
OPENING = "（「『【〔［｛〈《"
CLOSING = "）」』】〕］｝〉》"
PUNCTUATION = set(OPENING + CLOSING + "、。，．・：；？！")


class RenderingHangs(Exception):
    """groff did not finish rendering the page."""


def is_japanese(character):
    """Kana, kanji, Japanese punctuation or a full-width form."""
    code = ord(character)
    return 0x3000 <= code <= 0x30FF or 0x4E00 <= code <= 0x9FFF or 0xFF00 <= code <= 0xFFEF


def render(source, columns, version=None, seconds=RENDER_SECONDS):
    """The page `source` as man shows it on a terminal `columns` wide, and
    what groff said on standard error. man-db's pipeline: preconv, tbl,
    nroff for the utf8 device with the line and title length two columns
    short of the terminal, then col to drop the overstriking of bold and
    italics. @PROJECT_VERSION@ becomes `version` as the build makes it."""
    if version is not None:
        source = source.replace("@PROJECT_VERSION@", version)
    length = f"{columns - 2}n"
    data, messages = source.encode("utf-8"), []
    for command in (["preconv", "-e", "UTF-8"], ["tbl"],
                    ["nroff", "-mandoc", f"-rLL={length}", f"-rLT={length}", "-Tutf8"],
                    ["col", "-b", "-p", "-x"]):
        try:
            step = subprocess.run(command, input=data, capture_output=True, timeout=seconds, check=False)
        except subprocess.TimeoutExpired as error:
            raise RenderingHangs(f"{command[0]} did not finish in {seconds} s at {columns} columns") from error
        if step.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} ended with status {step.returncode}: "
                               f"{step.stderr.decode(errors='replace')}")
        messages.append(step.stderr.decode("utf-8", errors="replace"))
        data = step.stdout
    return data.decode("utf-8"), "".join(messages)


def spacing_faults(rendered):
    """Each fault of Japanese spacing and line breaking in rendered text, as
    "line N: what: context": an ASCII space beside Japanese punctuation or
    between two Japanese characters, an opening bracket ending a line, and
    a closing one or 、 or 。 starting one. Indentation and the blanks at a
    line's end are layout, not text, and are not looked at."""
    faults = []
    for number, line in enumerate(rendered.split("\n"), 1):
        for gap in re.finditer(r"(?<=\S) +(?=\S)", line):
            before, after = line[gap.start() - 1], line[gap.end()]
            if before in PUNCTUATION or after in PUNCTUATION:
                what = "a space beside Japanese punctuation"
            elif is_japanese(before) and is_japanese(after):
                what = "a space between Japanese characters"
            else:
                continue
            context = line[max(0, gap.start() - 10):gap.end() + 10].strip()
            faults.append(f"line {number}: {what}: {context!r}")
        text = line.strip()
        if text and text[-1] in OPENING:
            faults.append(f"line {number}: an opening bracket ends the line: {text[-12:]!r}")
        if text and text[0] in CLOSING + "、。，．":
            faults.append(f"line {number}: punctuation starts the line: {text[:12]!r}")
    return faults


def page_faults(source, version, widths=TERMINAL_WIDTHS):
    """What is wrong with the page `source` as man shows it at each width:
    a rendering that does not finish, and each spacing fault."""
    faults = []
    for columns in widths:
        try:
            rendered, _ = render(source, columns, version)
        except RenderingHangs as error:
            faults.append(str(error))
            continue
        faults.extend(f"{columns} columns, {fault}" for fault in spacing_faults(rendered))
    return faults
