"""A manual page as it reads on a terminal: rendered the way man renders it,
and the faults of Japanese typesetting that only the rendering shows.

groff joins the lines of a paragraph with a blank, which English wants and
Japanese does not: a source line break after 。 or 、 shows as a stray
half-width space, and so does a macro such as .BR that puts Japanese
punctuation in a word of its own. groff 1.22.4 also breaks a line after an
opening bracket such as （, whatever ja.tmac says of it. None of this is
visible in the source, so it is checked in what man shows.

A page must also finish at every width a terminal can have (groff 1.22.4
loops for ever on some Japanese runs it cannot break), say nothing on
groff's standard error where the terminal is wide enough for its text,
never split a name, option or command (its bold and italic words) at a
hyphen at the end of a line, and, where the terminal is wide enough, never
split a command of several words (a bold or italic run with blanks, such as
`ulimit -f`) at one of its blanks: the source joins such words with `\~`.
"""

import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

# Every width a page is read at, from a narrow tmux pane to a wide window.
TERMINAL_WIDTHS = range(20, 121)
# From this width up groff has room for every line and must say nothing,
# and a command of several words must stay on one line; below it a page may
# warn of a line it cannot break or adjust, and a command too long for the
# space left may be split.
QUIET_FROM = 44
# A whole page renders in well under a second; groff 1.22.4 can loop for
# ever on a run it cannot break at a narrow width.
RENDER_SECONDS = 30
# What groff puts at a line's end when it hyphenates a word (U+2010), and
# the hyphen of the text (- and \- both come out as ASCII on Debian).
HYPHENS = "\u2010-"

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


def fill(source, values):
    """The page as the build's configure_file(@ONLY) makes it: each
    @NAME@ of `values` ({NAME: text}) replaced."""
    for name, value in (values or {}).items():
        source = source.replace(f"@{name}@", value)
    return source


def render(source, columns, values=None, seconds=RENDER_SECONDS):
    """The page `source` as man shows it on a terminal `columns` wide, and
    what groff said on standard error. man-db's pipeline: preconv, tbl,
    nroff for the utf8 device with the line and title length two columns
    short of the terminal, then col to drop the overstriking of bold and
    italics. `values` fills the @NAME@ placeholders as the build does."""
    source = fill(source, values)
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
            # Only when nroff or col fails: a failing groff cannot be had here without replacing
            # the installed one.
            raise RuntimeError(f"{' '.join(command)} ended with status {step.returncode}: "  # pragma: no cover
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


ESCAPES = {"\\-": "-", "\\(aq": "'", "\\(dq": '"', "\\e": "\\", "\\~": " ", "\\ ": " ",
           "\\:": "", "\\&": "", "\\c": "", "\\%": ""}


def emphasized_texts(source):
    """Each text the page's source sets in bold or italics (\\fB...\\fP,
    \\fI...\\fP, .B, .I and the bold or italic arguments of .BR, .RB, .IR,
    .RI, .BI, .IB) as it reads on the page, a string (\\*[...]) read as a
    blank. These are the names, options, file names and commands."""
    texts = []
    for line in source.split("\n"):
        if line.startswith('.\\"'):
            continue
        macro = re.match(r"^\.(B|I|BR|RB|IR|RI|BI|IB)(?:\s+(.*))?$", line)
        if macro:
            name, arguments = macro.group(1), re.findall(r'"([^"]*)"|(\S+)', macro.group(2) or "")
            arguments = [quoted or bare for quoted, bare in arguments]
            if len(name) == 1:
                texts.append(" ".join(arguments))
            elif "R" not in name:
                texts.extend(arguments)
            else:
                texts.extend(arguments[name.index("R") ^ 1::2])
        texts.extend(re.findall(r"\\f[BI](.*?)(?=\\f[PRBI]|$)", line))
    read = []
    for text in texts:
        text = re.sub(r"\\\*(\[[^]]*\]|\(..|.)", " ", text)
        for escape, replacement in ESCAPES.items():
            text = text.replace(escape, replacement)
        read.append(text)
    return read


def emphasized_words(source):
    """Each word of emphasized_texts of the source."""
    # A macro's own definition (\\$1) is not text of the page.
    return {word for text in emphasized_texts(source) for word in text.split() if len(word) > 1 and "\\" not in word}


def emphasized_commands(source):
    """Each emphasized text of several words: a command with its arguments
    or a name of more than one word, as the tuple of its words."""
    return {tuple(text.split()) for text in emphasized_texts(source)
            if len(text.split()) > 1 and "\\" not in text}


def is_word_character(character):
    return character.isalnum() or character == "_"


def split_words(rendered, words):
    """Each line of the rendering that ends inside one of `words` at a
    hyphen: the hyphen groff added (U+2010) or one of the word's own."""
    faults = []
    lines = rendered.split("\n")
    for number, (line, following) in enumerate(zip(lines, lines[1:]), 1):
        text, head = line.rstrip(), following.strip()
        if not text or not head or text[-1] not in HYPHENS:
            continue
        tail = text.split()[-1]
        # A hyphen groff added is not part of the word; one of the text is.
        joined, cut = (tail[:-1] + head, len(tail) - 1) if tail[-1] == "\u2010" else (tail + head, len(tail))
        for word in words:
            start = joined.find(word)
            while start != -1:
                end = start + len(word)
                # The word itself, not part of a longer one (-n in -names).
                alone = not (start > 0 and is_word_character(joined[start - 1])
                             or end < len(joined) and is_word_character(joined[end]))
                if alone and start < cut < end:
                    faults.append(f"line {number}: {word!r} is split: {tail!r} / {head.split()[0]!r}")
                    break
                start = joined.find(word, start + 1)
    return faults


def is_ascii_word_character(character):
    return character.isascii() and is_word_character(character)


def split_commands(rendered, commands):
    """Each line of the rendering that ends with the first words of one of
    `commands` (tuples of words) while the next line begins with the rest."""
    faults = []
    lines = rendered.split("\n")
    for number, (line, following) in enumerate(zip(lines, lines[1:]), 1):
        tail, head = line.split(), following.split()
        for command in sorted(commands):
            for cut in range(1, len(command)):
                before, after = command[:cut], command[cut:]
                if len(tail) < len(before) or len(head) < len(after):
                    continue
                ends, starts = tail[len(tail) - len(before):], head[:len(after)]
                # The first word may follow punctuation or Japanese in its
                # token, the last be followed by it: `（ulimit` and `-f）。`.
                if not (ends[1:] == list(before[1:]) and starts[:-1] == list(after[:-1])
                        and ends[0].endswith(before[0]) and starts[-1].startswith(after[-1])):
                    continue
                lead, trail = ends[0][:-len(before[0])], starts[-1][len(after[-1]):]
                if (lead and is_ascii_word_character(lead[-1])) or (trail and is_ascii_word_character(trail[0])):
                    continue
                faults.append(f"line {number}: {' '.join(command)!r} is split: "
                              f"{' '.join(before)!r} / {' '.join(after)!r}")
    return faults


def width_faults(filled, columns, words, commands, seconds=RENDER_SECONDS):
    """What is wrong at one width with the page `filled` (its placeholders
    filled), whose emphasized words and commands are `words` and
    `commands`; each fault led by the width."""
    try:
        rendered, messages = render(filled, columns, seconds=seconds)
    except RenderingHangs as error:
        return [str(error)]
    faults = [f"{columns} columns, {fault}" for fault in spacing_faults(rendered)]
    faults += [f"{columns} columns, {fault}" for fault in split_words(rendered, words)]
    if columns >= QUIET_FROM:
        faults += [f"{columns} columns, {fault}" for fault in split_commands(rendered, commands)]
        if messages.strip():
            faults.append(f"{columns} columns, groff says: {messages.strip()}")
    return faults


def page_faults(source, values, widths=TERMINAL_WIDTHS, seconds=RENDER_SECONDS):
    """What is wrong with the page `source` as man shows it at each width:
    a rendering that does not finish, each spacing fault, each emphasized
    word split at a hyphen, and, from QUIET_FROM columns up, each command
    split at a blank and groff's warnings. The widths are rendered side by side, one groff per processor."""
    filled = fill(source, values)
    words, commands = emphasized_words(filled), emphasized_commands(filled)
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        results = pool.map(lambda columns: width_faults(filled, columns, words, commands, seconds), widths)
    return [fault for faults in results for fault in faults]
