#!/usr/bin/env python3
"""The reader of scripts/packages.tsv: what each purpose needs installed.

    packages.py packages PURPOSE...
        the Debian packages those purposes need, one a line, once each, in
        the order the table gives them
    packages.py roots PURPOSE...
        "LIBC_ROOT DEBIAN" of each row of cmake/architectures.tsv whose
        library root those purposes need (cmake/library_root.sh fetch)

A purpose that the table lacks, or a line it cannot read, ends as broken.
"""

import re
import subprocess
import sys
from pathlib import Path

import architectures
from exit_statuses import BROKEN

TABLE = Path(__file__).resolve().parent / "packages.tsv"


class PackagesError(Exception):
    pass


def parse(text, path="the packages table"):
    """{purpose: [(rows, [need, ...]), ...]} of the table's text."""
    lines = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [field for field in line.split("\t") if field != ""]
        if len(fields) != 3:
            raise PackagesError(f"{path}:{number}: not PURPOSE, ROWS and NEEDS separated by tabs: {line}")
        purpose, rows, needs = fields
        lines.setdefault(purpose, []).append((rows, needs.split()))
    return lines


def read(path=TABLE):
    return parse(Path(path).read_text(encoding="utf-8"), path)


WINDOWS_ROWS = "windows:"


def fits(rows, row, runs_natively):
    """Whether a line's rows field (without its windows: prefix) takes that
    row."""
    if rows == "*":
        return True
    if rows == "native":
        return runs_natively(row)
    column, equals, value = rows.partition("=")
    if not equals or column not in row:
        raise PackagesError(f"rows must be -, *, native or COLUMN=VALUE of a column of the table, not {rows!r}")
    return row[column] == value


def expand(table, purposes, foreign_rows, runs_natively, windows_rows=()):
    """(packages, rows): what the purposes need, once each in table order,
    and the foreign rows (in the table's order) whose lines they take.
    windows_rows are the rows that a windows: line chooses from."""
    packages, rows_taken = [], []
    seen = set()

    def visit(purpose, trail):
        if purpose not in table:
            raise PackagesError(f"no purpose {purpose!r} in {TABLE.name}")
        if purpose in trail:
            raise PackagesError(f"purpose {purpose} needs itself: {' -> '.join(trail + [purpose])}")
        if purpose in seen:
            return
        seen.add(purpose)
        for rows, needs in table[purpose]:
            if rows == "-":
                chosen = [None]
            elif rows.startswith(WINDOWS_ROWS):
                chosen = [row for row in windows_rows if fits(rows[len(WINDOWS_ROWS):], row, runs_natively)]
            else:
                chosen = [row for row in foreign_rows if fits(rows, row, runs_natively)]
                rows_taken.extend(row for row in chosen if row not in rows_taken)
            for row in chosen:
                for need in needs:
                    if need.startswith("@"):
                        visit(need[1:], trail + [purpose])
                        continue
                    for name in fill(need, row).split(","):
                        if name not in packages:
                            packages.append(name)

    for purpose in purposes:
        visit(purpose, [])
    rows_taken.sort(key=foreign_rows.index)
    return packages, rows_taken


def fill(need, row):
    """need with each {COLUMN} the row's value."""
    def value(match):
        if row is None or match.group(1) not in row:
            raise PackagesError(f"{need}: {{{match.group(1)}}} names no column of a row here")
        return row[match.group(1)]

    return re.sub(r"\{(\w+)\}", value, need)


def runs_natively(row):
    """Whether this kernel runs the row's programs itself (32-bit x86 on
    x86-64), as Debian's arch-test tells with -n, which keeps qemu out of
    the answer."""
    # No timeout: a timed wait fails with EINVAL under libfaketime with the
    # clock moved on (the release's second build runs so).
    answer = subprocess.run(["arch-test", "-n", row["debian"]], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    if answer.returncode not in (0, 1):
        raise PackagesError(f"arch-test -n {row['debian']} ended with status {answer.returncode}: "
                            f"{(answer.stdout + answer.stderr).strip()}")
    return answer.returncode == 0


def foreign_rows():
    host = architectures.running_identity()
    return [row for row in architectures.read_table() if architectures.identity(row) != host]


def main(argv):
    if len(argv) < 2 or argv[0] not in ("packages", "roots"):
        print(__doc__.strip(), file=sys.stderr)
        return BROKEN
    try:
        packages, rows = expand(read(), argv[1:], foreign_rows(), runs_natively,
                                architectures.read_table(architectures.WINDOWS_TABLE))
    except (PackagesError, architectures.TableError, OSError, ValueError) as error:
        print(f"packages.py: {error}", file=sys.stderr)
        return BROKEN
    if argv[0] == "packages":
        print("\n".join(packages))
    else:
        print("\n".join(f"{row['libc_root']} {row['debian']}" for row in rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
