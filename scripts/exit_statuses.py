"""The exit statuses every check ends with, as cmake/exit_statuses.env
defines them: PASSED, FAILED, SKIPPED (what the check needs cannot be had
here) and BROKEN (the check could not be set up or was called wrongly)."""

import re
from pathlib import Path

DEFINITION = Path(__file__).resolve().parent.parent / "cmake" / "exit_statuses.env"
PREFIX = "KESTRELMOOR3_"
NAMES = ("PASSED", "FAILED", "SKIPPED", "BROKEN")


class DefinitionError(Exception):
    pass


def read(path=DEFINITION):
    """{name: status} for each of NAMES, from a file of NAME=NUMBER lines
    (with PREFIX) and comments. Anything else, a name missing or given twice,
    or two names sharing a status is an error: every reader of the file must
    see the same four statuses."""
    statuses = {}
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        match = re.fullmatch(rf"{PREFIX}([A-Z]+)=(\d{{1,3}})", line)
        if not match or match.group(1) not in NAMES or int(match.group(2)) > 255:
            raise DefinitionError(f"{path}:{number}: not {PREFIX}NAME=STATUS with NAME one of "
                                  f"{', '.join(NAMES)} and STATUS 0 to 255: {line}")
        name, status = match.group(1), int(match.group(2))
        if name in statuses:
            raise DefinitionError(f"{path}:{number}: {PREFIX}{name} is defined twice")
        statuses[name] = status
    missing = [name for name in NAMES if name not in statuses]
    if missing:
        raise DefinitionError(f"{path} does not define {', '.join(PREFIX + name for name in missing)}")
    if len(set(statuses.values())) != len(statuses):
        raise DefinitionError(f"{path}: two statuses share a number")
    return statuses


_STATUSES = read()
PASSED = _STATUSES["PASSED"]
FAILED = _STATUSES["FAILED"]
SKIPPED = _STATUSES["SKIPPED"]
BROKEN = _STATUSES["BROKEN"]
