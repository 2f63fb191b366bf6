"""The performance report's arithmetic: medians, pairwise ratios and the
met or missed line of each target, from hyperfine's own exports."""

import contextlib
import io
import json
import shutil
import tempfile
import unittest
from pathlib import Path

import performance_report
from exit_statuses import BROKEN, PASSED
from performance_report import Measurements, Timing

# What scripts/compare-performance.sh measured in a short real run
# (ROUNDS=2 STARTUP_ROUNDS=2 LIMITS="2000 100000" BENCHMARKS=0): hyperfine
# 1.15's exports and counts.txt as the script left them.
MEASURED = Path(__file__).resolve().parent / "data" / "performance"

# Worked out by hand (jq, sort) from those files.
EXPECTED_MEDIANS = "| 100000 | 1.2893 | 1.3455 | 0.9432 | 0.7851 | 0.7769 | 1.0106 |\n"
EXPECTED_OUTPUT = "| 100000 | 65718 | 514 | 514 | 1 | 17 | 1888 | 1500 | 388 |\n"
EXPECTED_STARTUP = ("| Kestrelmoor3 without arguments, the environment's locale | 1.203 | 0.925 | 114 | 98 | 1888 |\n"
                    "| difference from /bin/true, median of the pairs (range) | -0.341 (-1.020 – +0.337) |")
EXPORT_PROGRAM_MEDIAN = 1.6148513850000001
EXPORT_PROGRAM_CPU = 0.7808499999999999


def timing(wall, cpu=None):
    return Timing(wall, wall if cpu is None else cpu)


def measurements(**changes):
    """Measurements in which every target holds, but for `changes`."""
    found = Measurements(
        whole={100000: [(timing(1.0), timing(1.0)), (timing(2.0), timing(2.0))]},
        startup={"program": [(timing(0.0040), timing(0.0035))], "program_c": [(timing(0.0036), timing(0.0035))]},
        outputs={100000: (65718, 514, 1, 17)},
        rss={(100000, "program"): [1800], (100000, "reference"): [1400]},
        start={name: [(30, 70, 1000)] for name in ("program", "program_c", "true")})
    for name, value in changes.items():
        setattr(found, name, value)
    return found


def target_lines(found, target_limit=100000):
    markdown = performance_report.report(found, target_limit, startup_runs=50).markdown
    return markdown[markdown.index("### Targets"):].splitlines()[4:]


class ReportTest(unittest.TestCase):
    def test_targets_from_the_medians_of_the_pairs(self):
        cases = [
            ("every target met", {}, ["met"] * 6),
            # A disturbance that slows both runs of a round alike does not
            # count: the median of the pairs' ratios (1.0) is within 2%, the
            # ratio of the medians (2.0 / 1.05) would not be.
            ("pairwise, not the ratio of the medians",
             {"whole": {100000: [(timing(1.0), timing(1.0)), (timing(2.0), timing(2.0)),
                                 (timing(3.0), timing(1.05))]}},
             ["met"] * 6),
            # An even number of pairs: the mean of the middle two ratios
            # (1.01 and 1.03) is 2% over, which is within, as is the CPU
            # time's 1.02.
            ("even count; 2% is within",
             {"whole": {100000: [(timing(1.01, 1.02), timing(1.0)), (timing(1.03, 1.02), timing(1.0)),
                                 (timing(0.9, 1.02), timing(1.0)), (timing(1.2, 1.02), timing(1.0))]}},
             ["met"] * 6),
            ("one write too many at one limit",
             {"outputs": {100000: (65718, 514, 1, 17), 20000: (257, 4, 1, 2)},
              "rss": {(l, n): [1400] for l in (100000, 20000) for n in ("program", "reference")}},
             ["met", "met", "missed", "met", "met", "met"]),
            ("two standard-output writes", {"outputs": {100000: (65718, 514, 2, 17)}},
             ["met", "met", "missed", "met", "met", "met"]),
            ("RSS 512 KiB over", {"rss": {(100000, "program"): [1906], (100000, "reference"): [1394]}},
             ["met"] * 6),
            # The median of an even number of runs (1900 and 1914): 513 KiB over.
            ("RSS 513 KiB over", {"rss": {(100000, "program"): [2000, 1914, 1000, 1900],
                                          (100000, "reference"): [1394]}},
             ["met", "met", "met", "missed", "met", "met"]),
            # The median of the pairs' differences, 1 ms over /bin/true, is
            # within, though the arithmetic of doubles gives 1.0000000000000002.
            ("start-up 1 ms over; the C locale's 1.5 ms",
             {"startup": {"program": [(timing(0.0022), timing(0.0012)), (timing(0.009), timing(0.0)),
                                      (timing(0.0035), timing(0.0035))],
                          "program_c": [(timing(0.0050), timing(0.0035))]}},
             ["met", "met", "met", "met", "met", "missed"]),
        ]
        for title, changes, verdicts in cases:
            with self.subTest(title):
                lines = target_lines(measurements(**changes))
                self.assertEqual([line.rsplit("| ", 1)[1].rstrip(" |") for line in lines], verdicts, lines)

    def test_without_the_target_limit_no_ratio_is_judged(self):
        lines = target_lines(measurements(), target_limit=50000)
        self.assertEqual(len(lines), 4)
        self.assertNotIn("within 2%", "\n".join(lines))

    def test_report_of_a_real_measurement(self):
        with tempfile.TemporaryDirectory() as results:
            status = performance_report.main([str(MEASURED), results, "--target-limit", "100000",
                                              "--startup-runs", "50", "--header", "Measured here.",
                                              "--locale", "LANG=C.UTF-8"])
            self.assertEqual(status, PASSED)
            markdown = (Path(results) / "performance.md").read_text()
            timings = (Path(results) / "timings.dat").read_text().splitlines()
        # Worked out by hand from the saved exports: medians of two rounds
        # are the mean of both; the ratio is the median of the rounds' ratios.
        self.assertIn(EXPECTED_MEDIANS, markdown)
        self.assertIn(EXPECTED_OUTPUT, markdown)
        self.assertIn(EXPECTED_STARTUP, markdown)
        self.assertEqual([line.split()[0] for line in timings], ["2000", "100000"])
        self.assertTrue(markdown.startswith("Measured here.\n2 alternating rounds of whole runs"))

    def test_exports_are_read_as_hyperfine_writes_them(self):
        # The wall time is hyperfine's median; the CPU time its mean user +
        # system time.
        timings = performance_report.read_export(MEASURED / "whole" / "100000-1.json")
        self.assertEqual(sorted(timings), ["program", "reference"])
        self.assertEqual(timings["program"], Timing(EXPORT_PROGRAM_MEDIAN, EXPORT_PROGRAM_CPU))

    def test_measurements_that_do_not_fit_are_refused(self):
        def swap_names(folder):
            path = folder / "whole" / "2000-1.json"
            export = json.loads(path.read_text())
            export["results"][1]["command"] = "program"
            path.write_text(json.dumps(export))

        cases = [
            ("a command missing", swap_names, "2000-1.json: expected the commands program and reference"),
            ("not an export", lambda folder: (folder / "startup" / "1-c.json").write_text("{}"),
             "1-c.json: not a hyperfine export"),
            ("a line of counts.txt", lambda folder: (folder / "counts.txt").write_text("rss 2000 program\n"),
             "counts.txt:1: "),
            ("no rounds", lambda folder: shutil.rmtree(folder / "whole"), "no rounds of whole runs"),
            ("a round misnamed", lambda folder: (folder / "whole" / "2000-1.json").rename(folder / "whole" / "x.json"),
             "x.json: not named LIMIT-ROUND.json"),
            ("a start-up run of no known program",
             lambda folder: (folder / "startup" / "1-c.json").write_text('{"results": []}'),
             "1-c.json: none of "),
        ]
        for title, spoil, error in cases:
            with self.subTest(title), tempfile.TemporaryDirectory() as scratch:
                folder = Path(scratch) / "measured"
                shutil.copytree(MEASURED, folder)
                spoil(folder)
                with self.assertRaisesRegex(performance_report.MeasurementError, error):
                    performance_report.read_measurements(folder)
                self.assertEqual(performance_report.main([str(folder), scratch, "--target-limit", "1",
                                                          "--startup-runs", "1"]), BROKEN)

    def test_a_limit_without_the_references_memory_is_refused(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch) / "measured"
            shutil.copytree(MEASURED, folder)
            counts = folder / "counts.txt"
            counts.write_text("".join(line + "\n" for line in counts.read_text().splitlines()
                                      if not line.startswith("rss 2000 reference")))
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                status = performance_report.main([str(folder), scratch, "--target-limit", "1", "--startup-runs", "1"])
        self.assertEqual(status, BROKEN)
        self.assertIn("no measurement of the reference's memory at 2000", err.getvalue())


if __name__ == "__main__":
    unittest.main()
