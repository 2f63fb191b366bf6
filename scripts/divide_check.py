#!/usr/bin/env python3
"""divide_check.py --processor P --objdump OBJDUMP EXECUTABLE

Reads the disassembly of EXECUTABLE and decides whether its search makes each
trial with the processor's own divide instruction.

The time between the banners is what people compare across machines, so every
build must do the same work: one hardware divide (or remainder) per trial and
no call in the search loop. A build whose compiler hands the division to a
library routine (libgcc's __divsi3, __moddi3, __aeabi_idivmod, ...) does
several times the work for the same result.

Everything about the processor comes from its row of cmake/architectures.tsv
(a Windows build of a processor reads the same row): the divide instructions
(`divides`), the call instructions (`calls`) and, where some processors of
the architecture have no divide, the library routine of the second search
loop (`routine`).

The search is wherever the compiler put it: kestrelmoor3::Run, or a function
of namespace kestrelmoor3 whose name contains "Search" or "Trial" (the
search's own functions when they were not inlined). In those functions a
loop is the instructions on a path from a backward branch's target back to
that branch (the row's `jumps` say which instructions do not go on to the
next; the path stays at or after that target), and the loop around an
instruction is the smallest that holds it. The check holds when
- there is a loop around a divide instruction, and every such loop calls
  nothing;
- where the row names a routine: every loop around a call of a division
  routine calls that routine and nothing else (the loop for processors
  without a divide; there may be none);
- elsewhere: nothing in those functions calls a division routine.

Exit status (scripts/exit_statuses.py): passed, the check holds; failed, it
does not; broken, it cannot decide (no objdump, no such row, objdump failed).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

from architectures import TableError, parse_table
from exit_statuses import BROKEN, FAILED, PASSED

NAME = "divide_check"

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake",
                     "architectures.tsv")


class Broken(Exception):
    """The check cannot decide: its input is missing or unreadable."""


# ---------------------------------------------------------------------------
# The table of architectures


@dataclass(frozen=True)
class Architecture:
    processor: str
    divides: frozenset
    calls: frozenset
    jumps: frozenset
    routine: str  # None where every processor of the architecture divides


def read_architecture(table_text, processor):
    """The row of `processor` in the text of cmake/architectures.tsv."""
    try:
        rows = [row for row in parse_table(table_text) if row["processor"] == processor]
    except TableError as error:
        raise Broken(str(error)) from error
    if not rows:
        raise Broken(f"no row for processor {processor!r} in the architectures table")
    row = rows[0]

    def listed(column):
        return frozenset(value for value in row[column].split(",") if value)

    routine = row["routine"]
    return Architecture(processor=processor, divides=listed("divides"), calls=listed("calls"),
                        jumps=listed("jumps"), routine=None if routine == "-" else routine)


# ---------------------------------------------------------------------------
# The listing: `objdump -d -C --no-show-raw-insn` text


@dataclass
class Instruction:
    address: int
    text: str  # as objdump wrote it after the address, blanks collapsed
    mnemonic: str  # its first word
    operands: str
    # Every plain word before the operands: the mnemonic, and the instruction
    # after a prefix ("notrack call", "rep stos") or a lone register operand
    # ("blx r3"). The decision looks at all of them, so that a prefix hides
    # no call or divide; no register is spelled like one.
    words: tuple = ()
    target: int = None  # a direct branch's or call's target address
    symbol: str = None  # the symbol objdump names at the target, without +offset

    def is_one_of(self, mnemonics):
        return any(word in mnemonics for word in self.words)


@dataclass
class Function:
    name: str
    instructions: list = field(default_factory=list)


_FUNCTION = re.compile(r"^([0-9a-fA-F]+) <(.*)>:\s*$")
# GNU objdump puts a tab after the address's colon, llvm-objdump blanks and
# a tab.
_INSTRUCTION = re.compile(r"^\s*([0-9a-fA-F]+):[ ]*\t(.*)$")
# A direct branch or call names its target as "ADDRESS <symbol+offset>".
# It is the first operand or follows a comma, and a comment may follow it
# ("b.eq 7738 <f+0xc8> // b.none"); an address in a comment ("# 4018
# <puts@GLIBC_2.2.5>", "@ 758 <f+0xb8>") is no target.
_TARGET = re.compile(r"(?:^|,\s*)(?:0x)?([0-9a-fA-F]+) <(.*)>(?:\s+(?://|#|@|;)[^<>]*)?$")
# A plain word: lower-case letters, digits and dots (b.ne); operands carry
# %, $, commas, brackets, or start with a digit.
_WORD = re.compile(r"^[a-z][a-z0-9.]*$")


def parse_instruction(address, text):
    """One instruction from the text after its address. Objdump versions
    separate the operands by a tab or by blanks; a target address may look
    like a word ("abc0 <f>") but is followed by its symbol."""
    tokens = text.split()
    count = 1
    while count < len(tokens) and _WORD.match(tokens[count]) and \
            not (count + 1 < len(tokens) and tokens[count + 1].startswith("<")):
        count += 1
    instruction = Instruction(address=address, text=" ".join(tokens), mnemonic=tokens[0],
                              operands=" ".join(tokens[1:]), words=tuple(tokens[:count]))
    match = _TARGET.search(instruction.operands)
    if match:
        instruction.target = int(match.group(1), 16)
        instruction.symbol = re.sub(r"[+-]0x[0-9a-fA-F]+$", "", match.group(2))
    return instruction


def parse_listing(text):
    """The functions of a disassembly listing, each with its instructions."""
    functions = []
    current = None
    for line in text.splitlines():
        match = _FUNCTION.match(line)
        if match:
            current = Function(name=match.group(2))
            functions.append(current)
            continue
        match = _INSTRUCTION.match(line)
        if match and current is not None and match.group(2).strip():
            current.instructions.append(parse_instruction(int(match.group(1), 16), match.group(2)))
    return functions


# ---------------------------------------------------------------------------
# Which functions hold the search


def qualified_name(demangled):
    """The function's qualified name in a demangled symbol: without its
    return type, template arguments, parameters and clone suffixes.
    "void kestrelmoor3::SearchPrimes<F>(int, F&&) [clone .isra.0]" gives
    "kestrelmoor3::SearchPrimes"; a lambda of Run, "kestrelmoor3::Run(...)::
    {lambda(int)#1}::operator()(int) const", gives "kestrelmoor3::Run"."""
    text = demangled.replace("(anonymous namespace)", "{anonymous}")
    name = []
    depth = 0
    for character in text:
        if character == "(" and depth == 0:
            break
        if character in "<({[":
            depth += 1
        elif character in ">)}]":
            depth = max(depth - 1, 0)
        elif depth == 0:
            name.append(character)
    # A return type is separated from the name by a blank at the top level.
    return "".join(name).strip().rsplit(" ", 1)[-1]


def is_search_function(demangled):
    parts = qualified_name(demangled).split("::")
    if len(parts) < 2 or parts[0].lstrip("_") != "kestrelmoor3":
        return False
    own = parts[-1]
    return own == "Run" or "Search" in own or "Trial" in own


# ---------------------------------------------------------------------------
# The decision

_DIVISION_ROUTINE = re.compile(
    r"^_*(?:(?:__)?u?(?:div|mod)[qhsdt]i3|(?:__)?u?divmod[sdt]i4|aeabi_u?[il]?div(?:mod)?|"
    r"u?l?l?div)(?:@.*)?$")


def is_division_routine(symbol):
    """Library routines that divide in software: libgcc's and the ARM EABI's,
    and the C library's div/ldiv/lldiv."""
    return symbol is not None and _DIVISION_ROUTINE.match(symbol) is not None


def _bare(symbol):
    return re.sub(r"@.*$", "", symbol).lstrip("_")


@dataclass
class Loop:
    function: Function
    members: list  # indexes of its instructions, in address order
    branch: int  # index of the backward branch that closes it

    @property
    def instructions(self):
        return [self.function.instructions[index] for index in self.members]


def successors(function, calls, jumps):
    """For each instruction of `function`, the indexes of those that may run
    next: the following one unless it is a jump, and a branch's target inside
    the function. A call returns to the following one. An instruction that
    ends the flow without being listed as a jump (a return by popping the
    program counter) is taken to fall through, which can only widen a loop."""
    instructions = function.instructions
    index_of = {instruction.address: index for index, instruction in enumerate(instructions)}
    following = []
    for index, instruction in enumerate(instructions):
        after = []
        if not instruction.is_one_of(jumps) and index + 1 < len(instructions):
            after.append(index + 1)
        if instruction.target in index_of and not instruction.is_one_of(calls):
            after.append(index_of[instruction.target])
        following.append(after)
    return following


def loops(function, calls, jumps):
    """Every loop of `function`, one for each backward branch (one whose
    target is at or before it, in the function): the instructions on a path
    from its target to it that neither passes through the target again nor
    goes before it. The latter keeps an outer loop out of an inner one that it
    enters in the middle (at the loop's test, laid out after the body). A
    branch that no such path reaches closes no loop: the end of code that
    only a call reaches (a call returns to the instruction after it), which
    jumps back into the loop that made the call."""
    instructions = function.instructions
    index_of = {instruction.address: index for index, instruction in enumerate(instructions)}
    following = successors(function, calls, jumps)
    preceding = [[] for _ in instructions]
    for index, after in enumerate(following):
        for next_index in after:
            preceding[next_index].append(index)

    def reach(start, edges, header):
        seen = {start}
        pending = [start]
        while pending:
            for other in edges[pending.pop()]:
                if other not in seen and other > header:
                    seen.add(other)
                    pending.append(other)
        return seen

    found = []
    for branch, instruction in enumerate(instructions):
        header = index_of.get(instruction.target)
        if header is None or header > branch or instruction.is_one_of(calls):
            continue
        reached = reach(header, following, header)
        if branch not in reached:
            continue
        members = reached & (reach(branch, preceding, header) | {header})
        found.append(Loop(function=function, members=sorted(members), branch=branch))
    return found


def innermost_loop(function_loops, index):
    """The smallest of the loops that hold instruction `index`."""
    holding = [loop for loop in function_loops if index in loop.members]
    return min(holding, key=lambda loop: len(loop.members)) if holding else None


def shown(instruction, function):
    """The instruction as printed: a branch within its function without the
    function's long name."""
    text = instruction.text
    if instruction.symbol == function.name:
        text = text.replace(f" <{function.name}", " <", 1)
    return f"{instruction.address:x}:  {text}"


@dataclass
class Verdict:
    holds: bool
    lines: list  # what was found, one finding a line (loops over several)
    reason: str  # one line


def decide(functions, architecture, executable="the executable"):
    search = [function for function in functions if is_search_function(function.name)]
    if not search:
        return Verdict(False, [], f"{executable}: no kestrelmoor3::Run or search function in the "
                       "disassembly")
    lines = []
    failures = []

    def describe(loop, heading):
        lines.append(f"{heading} ({len(loop.instructions)} instructions, in "
                     f"{qualified_name(loop.function.name)}):")
        for position, index in enumerate(loop.members):
            if position and index != loop.members[position - 1] + 1:
                lines.append("    ...")  # not in the loop: laid out between its parts
            lines.append(f"    {shown(loop.function.instructions[index], loop.function)}")

    def calls_in(loop):
        return [instruction for instruction in loop.instructions
                if instruction.is_one_of(architecture.calls)]

    hardware_loops = 0
    routine_loops = 0
    seen = set()
    for function in search:
        function_loops = loops(function, architecture.calls, architecture.jumps)
        for index, instruction in enumerate(function.instructions):
            divides = instruction.is_one_of(architecture.divides)
            calls_routine = instruction.is_one_of(architecture.calls) and \
                is_division_routine(instruction.symbol)
            if calls_routine and (architecture.routine is None or
                                  _bare(instruction.symbol) != _bare(architecture.routine)):
                where = qualified_name(function.name)
                failures.append("a library division routine is called: "
                                f"{shown(instruction, function)} (in {where})")
                continue
            if not divides and not calls_routine:
                continue
            loop = innermost_loop(function_loops, index)
            if loop is None or (id(function), loop.branch) in seen:
                continue
            seen.add((id(function), loop.branch))
            calls = calls_in(loop)
            if divides:
                if calls:
                    failures.append(f"the loop around {shown(instruction, function)} calls out: " +
                                    "; ".join(call.text for call in calls))
                    continue
                hardware_loops += 1
                count = sum(1 for each in loop.instructions if each.is_one_of(architecture.divides))
                # next() always finds one: the instruction was chosen for holding a divide word.
                divide = next(word for word in instruction.words if word in architecture.divides)  # pragma: no branch
                describe(loop, f"search loop, {count} divide instruction(s) ({divide}), no call")
            else:
                others = [call for call in calls if not is_division_routine(call.symbol) or
                          _bare(call.symbol) != _bare(architecture.routine)]
                if others:
                    failures.append(f"the loop around {shown(instruction, function)} calls more "
                                    f"than {architecture.routine}: " +
                                    "; ".join(call.text for call in others))
                    continue
                routine_loops += 1
                describe(loop, f"search loop for processors without a divide, {len(calls)} call(s) "
                         f"of {architecture.routine}")
    if hardware_loops == 0:
        failures.append("no loop with a hardware divide instruction in the search")
    if failures:
        return Verdict(False, lines + failures, f"{executable}: " + failures[0] +
                       (f" (and {len(failures) - 1} more)" if len(failures) > 1 else ""))
    reason = f"{executable}: {hardware_loops} search loop(s) with a hardware divide and no call"
    if routine_loops:
        reason += f", {routine_loops} calling only {architecture.routine}"
    return Verdict(True, lines, reason)


# ---------------------------------------------------------------------------


def disassemble(objdump, executable):
    if shutil.which(objdump) is None:
        raise Broken(f"{objdump} is missing (the binutils of the executable's target)")
    if not os.path.isfile(executable):
        raise Broken(f"{executable} does not exist")
    result = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", executable],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        said = result.stderr.strip().splitlines() or [f"exit status {result.returncode}"]
        raise Broken(f"{objdump} failed on {executable}: {said[-1]}")
    return result.stdout


class _Arguments(argparse.ArgumentParser):

    def error(self, message):
        self.print_usage(sys.stderr)
        print(f"{NAME}: BROKEN: {message}", file=sys.stderr)
        sys.exit(BROKEN)


def main(argv=None):
    parser = _Arguments(prog="divide_check.py", description=__doc__.split("\n\n")[1])
    parser.add_argument("--processor", required=True,
                        help="CMAKE_SYSTEM_PROCESSOR of the build: its row of the table")
    parser.add_argument("--objdump", required=True, help="the objdump of the executable's target")
    parser.add_argument("executable")
    arguments = parser.parse_args(argv)
    try:
        with open(TABLE, encoding="utf-8") as table:
            architecture = read_architecture(table.read(), arguments.processor)
        listing = disassemble(arguments.objdump, arguments.executable)
    except (Broken, OSError) as problem:
        print(f"{NAME}: BROKEN: {problem}", file=sys.stderr)
        return BROKEN
    verdict = decide(parse_listing(listing), architecture, arguments.executable)
    for line in verdict.lines:
        print(f"{NAME}: {line}" if not line.startswith(" ") else line)
    if verdict.holds:
        print(f"{NAME}: PASS: {verdict.reason}")
        return PASSED
    print(f"{NAME}: FAIL: {verdict.reason}")
    return FAILED


if __name__ == "__main__":
    sys.exit(main())
