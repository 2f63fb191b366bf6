"""Tests of scripts/divide_check.py: its reading of listings and its decision,
on small fixtures that show one fault each, and the command's exit status
where it cannot decide. Real compilers' listings are stand_in_test.py's, in
every build."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, os.pardir, os.pardir, "scripts", "divide_check.py")
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(SCRIPT))
import divide_check  # noqa: E402  pylint: disable=wrong-import-position
from exit_statuses import BROKEN  # noqa: E402  pylint: disable=wrong-import-position

with open(divide_check.TABLE, encoding="utf-8") as table_file:
    TABLE = table_file.read()


def row(processor):
    return divide_check.read_architecture(TABLE, processor)


def verdict_of(text, processor):
    return divide_check.decide(divide_check.parse_listing(text), row(processor))


# A trial loop in the shape g++ gives it on x86-64: the divide at 1010, the
# loop from 1008 to its backward branch at 1016.
TRIAL_LOOP = textwrap.dedent("""\
    0000000000001000 <kestrelmoor3::Run(int)>:
        1000:\tmov    $0x2,%ecx
        1005:\tnopl   (%rax)
        1008:\tmov    %edi,%eax
        100a:\tcmp    %ecx,%edi
        100c:\tje     1020 <kestrelmoor3::Run(int)+0x20>
        100e:\tcltd
        100f:\tnop
        1010:\tidiv   %ecx
        1012:\tadd    $0x1,%ecx
        1014:\ttest   %edx,%edx
        1016:\tjne    1008 <kestrelmoor3::Run(int)+0x8>
        1018:\tcall   2000 <fprintf@plt>
        1020:\tret
    """)


class DecisionTest(unittest.TestCase):
    """One fault a fixture, on the loop above."""

    def test_a_tight_trial_loop_holds(self):
        verdict = verdict_of(TRIAL_LOOP, "x86_64")
        self.assertTrue(verdict.holds, verdict.lines)
        self.assertEqual(["1008:  mov %edi,%eax", "1016:  jne 1008 <+0x8>"],
                         [verdict.lines[1].strip(), verdict.lines[-1].strip()])

    def test_a_loop_laid_out_around_code_that_leaves_it(self):
        # The loop's test after the code that a found divisor jumps to, which
        # calls fprintf: that code is no part of the loop.
        listing = textwrap.dedent("""\
            0000000000001000 <kestrelmoor3::Run(int)>:
                1000:\tmov    $0x2,%ecx
                1005:\tmov    %edi,%eax
                1007:\tcltd
                1008:\tidiv   %ecx
                100a:\ttest   %edx,%edx
                100c:\tje     1010 <kestrelmoor3::Run(int)+0x10>
                100e:\tjmp    1020 <kestrelmoor3::Run(int)+0x20>
                1010:\tcall   2000 <fprintf@plt>
                1015:\tret
                1020:\tadd    $0x1,%ecx
                1023:\tcmp    %ecx,%edi
                1025:\tjne    1005 <kestrelmoor3::Run(int)+0x5>
                1027:\tret
            """)
        verdict = verdict_of(listing, "x86_64")
        self.assertTrue(verdict.holds, verdict.lines)
        self.assertEqual(["100e:  jmp 1020 <+0x20>", "...", "1020:  add $0x1,%ecx"],
                         [line.strip() for line in verdict.lines[6:9]])

    def test_faults(self):
        cases = [
            ("a call in the trial loop", TRIAL_LOOP.replace("nop\n", "call   *%rax\n"),
             "x86_64", "calls out: call *%rax"),
            ("a call behind a prefix word", TRIAL_LOOP.replace("nop\n", "notrack call *%rax\n"),
             "x86_64", "calls out: notrack call *%rax"),
            ("a division routine outside the loop",
             TRIAL_LOOP.replace("2000 <fprintf@plt>", "2000 <__divsi3>"), "x86_64",
             "a library division routine is called: 1018:  call 2000 <__divsi3>"),
            ("no backward branch around the divide",
             TRIAL_LOOP.replace("jne    1008", "jne    1018"), "x86_64",
             "no loop with a hardware divide instruction"),
            ("a divide the row does not name", TRIAL_LOOP, "aarch64",
             "no loop with a hardware divide instruction"),
            ("the divide in a function that is not the search",
             TRIAL_LOOP.replace("kestrelmoor3::Run(int)>:", "kestrelmoor3::Format(int)>:"),
             "x86_64", "no kestrelmoor3::Run or search function"),
        ]
        for title, listing, processor, finding in cases:
            with self.subTest(title):
                verdict = verdict_of(listing, processor)
                self.assertFalse(verdict.holds)
                self.assertIn(finding, verdict.reason)

    def test_a_call_returns_to_the_instruction_after_it(self):
        # A routine of the function itself, called from the loop, that jumps
        # back into the loop instead of returning; and a call from after the
        # loop into it. Neither call is a branch of the loop.
        routine = TRIAL_LOOP.replace("100f:\tnop", "100f:\tcall   1030 <kestrelmoor3::Run(int)+0x30>") + \
            "    1030:\tcall   2000 <fprintf@plt>\n    1035:\tjmp    1010 <kestrelmoor3::Run(int)+0x10>\n"
        into_the_loop = TRIAL_LOOP.replace("call   2000 <fprintf@plt>", "call   100e <kestrelmoor3::Run(int)+0xe>")
        cases = [
            ("the loop calls a routine that jumps back", routine, False,
             "the loop around 1010:  idiv %ecx calls out: call 1030 <kestrelmoor3::Run(int)+0x30> (and 1 more)"),
            ("a call into the loop from after it", into_the_loop, True,
             "1 search loop(s) with a hardware divide and no call"),
        ]
        for title, listing, holds, finding in cases:
            with self.subTest(title):
                verdict = verdict_of(listing, "x86_64")
                self.assertEqual((holds, "the executable: " + finding), (verdict.holds, verdict.reason),
                                 verdict.lines)

    # Where the row names a routine: a loop with the divide, and one that
    # calls the routine, in the two functions of the search.
    TWO_LOOPS = textwrap.dedent("""\
        00000648 <kestrelmoor3::SearchPrimesDividing(int)>:
         648:\tmovs\tr4, #2
         66c:\tsdiv\tr2, r0, r4
         670:\tmls\tr2, r4, r2, r0
         674:\tcbz\tr2, 690 <kestrelmoor3::SearchPrimesDividing(int)+0x48>
         676:\tadds\tr4, #1
         67c:\tbne.n\t66c <kestrelmoor3::SearchPrimesDividing(int)+0x24>
         690:\tbx\tlr
        000006a0 <kestrelmoor3::SearchPrimes(int)>:
         6a0:\tmovs\tr4, #2
         6d4:\tblx\t500 <__aeabi_idivmod@plt>
         6d8:\tcbz\tr1, 6f0 <kestrelmoor3::SearchPrimes(int)+0x50>
         6da:\tadds\tr4, #1
         6e2:\tbne.n\t6d4 <kestrelmoor3::SearchPrimes(int)+0x34>
         6f0:\tbx\tlr
        """)

    def test_the_second_loop_may_call_the_routine_and_nothing_else(self):
        cases = [
            ("both loops", self.TWO_LOOPS, True, ""),
            ("no loop for processors without a divide",
             self.TWO_LOOPS.replace("blx\t500 <__aeabi_idivmod@plt>", "nop"), True, ""),
            ("the second loop also calls something else",
             self.TWO_LOOPS.replace(" 6da:\tadds", " 6da:\tbl\t520 <fputs@plt>\n 6dc:\tadds"),
             False, "calls more than __aeabi_idivmod: bl 520 <fputs@plt>"),
            ("the routine also called in the divide's loop",
             self.TWO_LOOPS.replace(" 676:\tadds",
                                    " 676:\tbl\t500 <__aeabi_idivmod@plt>\n 678:\tadds"),
             False, "calls out: bl 500 <__aeabi_idivmod@plt>"),
        ]
        for title, listing, holds, finding in cases:
            with self.subTest(title):
                verdict = verdict_of(listing, "arm")
                self.assertEqual(holds, verdict.holds, verdict.lines + [verdict.reason])
                self.assertIn(finding, verdict.reason)

    def test_a_loop_that_calls_two_division_routines_is_named_for_the_other_one(self):
        ldivmod = "blx\t518 <__aeabi_ldivmod@plt>"
        cases = [
            ("the row's routine first", self.TWO_LOOPS.replace(" 6d8:\tcbz", f" 6d8:\t{ldivmod}\n 6dc:\tcbz"), [
                "the loop around 6d4:  blx 500 <__aeabi_idivmod@plt> calls more than __aeabi_idivmod: "
                "blx 518 <__aeabi_ldivmod@plt>",
                "a library division routine is called: 6d8:  blx 518 <__aeabi_ldivmod@plt> "
                "(in kestrelmoor3::SearchPrimes)"]),
            ("the other routine first", self.TWO_LOOPS.replace(" 6d4:\tblx", f" 6d4:\t{ldivmod}\n 6d8:\tblx"), [
                "a library division routine is called: 6d4:  blx 518 <__aeabi_ldivmod@plt> "
                "(in kestrelmoor3::SearchPrimes)",
                "the loop around 6d8:  blx 500 <__aeabi_idivmod@plt> calls more than __aeabi_idivmod: "
                "blx 518 <__aeabi_ldivmod@plt>"]),
        ]
        for title, listing, findings in cases:
            with self.subTest(title):
                verdict = verdict_of(listing, "arm")
                self.assertFalse(verdict.holds)
                # The divide's loop is found; the other is no search loop.
                self.assertEqual([line for line in verdict.lines if not line.startswith(" ")],
                                 ["search loop, 1 divide instruction(s) (sdiv), no call (5 instructions, in "
                                  "kestrelmoor3::SearchPrimesDividing):"] + findings)


class ListingTest(unittest.TestCase):

    def test_instructions(self):
        # text after the address: mnemonic, words, target, symbol
        cases = [
            ("jne    1008 <kestrelmoor3::Run(int)+0x8>", "jne", ("jne",), 0x1008,
             "kestrelmoor3::Run(int)"),
            ("b.eq\t7738 <f(std::vector<int, std::allocator<int> >)+0xc8> // b.none", "b.eq",
             ("b.eq",), 0x7738, "f(std::vector<int, std::allocator<int> >)"),
            ("brasl\t%r14,1000 <__moddi3@plt>", "brasl", ("brasl",), 0x1000, "__moddi3@plt"),
            ("bnez\ta5,10456 <main+0x3c>", "bnez", ("bnez",), 0x10456, "main"),
            ("call   abc0 <f>", "call", ("call",), 0xabc0, "f"),
            ("notrack call *%rax", "notrack", ("notrack", "call"), None, None),
            # Addresses in comments are no targets.
            ("ldr.w\tr9, [pc, #152]\t@ 758 <f+0xb8>", "ldr.w", ("ldr.w",), None, None),
            ("jmp    *0x2fe2(%rip)        # 4018 <puts@GLIBC_2.2.5>", "jmp", ("jmp",), None, None),
        ]
        for text, mnemonic, words, target, symbol in cases:
            with self.subTest(text):
                instruction = divide_check.parse_instruction(0x100, text)
                self.assertEqual((mnemonic, words, target, symbol),
                                 (instruction.mnemonic, instruction.words, instruction.target,
                                  instruction.symbol))

    def test_search_functions(self):
        cases = [
            ("kestrelmoor3::Run(std::vector<int> const&) [clone .cold]", True),
            ("void kestrelmoor3::SearchPrimes<kestrelmoor3::Run(int)::{lambda(int)#1}>(int, "
             "kestrelmoor3::Run(int)::{lambda(int)#1}&&)", True),
            ("bool kestrelmoor3::HasNoTrialDivisor<kestrelmoor3::Remainder>(int) "
             "[clone .isra.0]", True),
            ("kestrelmoor3::(anonymous namespace)::CountedTrials(int)", True),
            ("kestrelmoor3::Run(int)::{lambda(int)#1}::operator()(int) const", True),
            ("kestrelmoor3::MessageForInOutCode[abi:cxx11](unsigned int)", False),
            ("kestrelmoor3::Format<kestrelmoor3::SearchPrimes>(int)", False),
            ("elsewhere::SearchPrimes(int)", False),
            ("std::vector<kestrelmoor3::Trial>::push_back(int)", False),
            ("main", False),
        ]
        for name, search in cases:
            with self.subTest(name):
                self.assertEqual(search, divide_check.is_search_function(name))

    def test_division_routines(self):
        routines = ["__divsi3", "__modsi3", "__umoddi3", "__moddi3@plt", "___moddi3",
                    "__udivmoddi4", "__aeabi_idivmod", "__aeabi_uidiv@plt", "__aeabi_ldivmod",
                    "lldiv", "div@GLIBC_2.2.5"]
        others = ["fprintf@plt", "__divide_table", "divide", "__aeabi_memcpy", None]
        for symbol in routines + others:
            with self.subTest(symbol):
                self.assertEqual(symbol in routines, divide_check.is_division_routine(symbol))


class TableTest(unittest.TestCase):

    def test_every_row_names_divides_and_calls(self):
        processors = [line.split("\t")[0] for line in TABLE.splitlines()
                      if line.strip() and not line.startswith("#")]
        self.assertTrue(processors)
        for processor in processors:
            with self.subTest(processor):
                architecture = row(processor)
                self.assertTrue(architecture.divides)
                self.assertTrue(architecture.calls)
                self.assertTrue(architecture.routine is None or
                                divide_check.is_division_routine(architecture.routine))

    def test_broken_tables(self):
        header = "# processor\tdivides\tcalls\troutine\n"
        cases = [
            ("no such row", header + "x\tdiv\tcall\t-\n", "y"),
            ("a field missing", header + "x\tdiv\tcall\n", "x"),
            ("no header", "x\tdiv\tcall\t-\n", "x"),
        ]
        for title, text, processor in cases:
            with self.subTest(title):
                with self.assertRaises(divide_check.Broken):
                    divide_check.read_architecture(text, processor)


class CommandTest(unittest.TestCase):
    """The command where it cannot decide, with the real objdump."""

    def test_broken(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("objdump missing", ["x86_64", os.path.join(folder, "no-objdump")], "is missing"),
                # Not an executable: this script.
                ("objdump fails", ["x86_64", "objdump"], "failed on"),
                ("no such row", ["no-such-processor", "objdump"], "no row for processor"),
            ]
            for title, (processor, objdump), said in cases:
                with self.subTest(title):
                    result = subprocess.run([sys.executable, SCRIPT, "--processor", processor,
                                             "--objdump", objdump, SCRIPT],
                                            capture_output=True, text=True, check=False)
                    self.assertEqual(BROKEN, result.returncode, result.stdout + result.stderr)
                    # One line ends it and says why.
                    self.assertRegex(result.stderr.strip().splitlines()[-1],
                                     f"^divide_check: BROKEN: .*{said}")


if __name__ == "__main__":
    unittest.main()
