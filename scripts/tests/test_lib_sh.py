"""The install path of scripts/lib.sh, against the real dpkg and apt.

dpkg and dpkg-query read the database of a folder of the test's own
(DPKG_ADMINDIR): a status file holding a package in each state that matters,
and an arch file of the foreign architectures. apt reads a configuration of
the test's own (APT_CONFIG): package lists made by a real `apt-get update`
from a local repository, so that nothing is downloaded. Where a test must
not install anything, apt-get is a recorder first on PATH that keeps what it
was asked to do.
"""

import json
import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

import stage
from exit_statuses import BROKEN

SCRIPTS = Path(__file__).resolve().parent.parent
ROOT = SCRIPTS.parent
NATIVE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                        check=True).stdout.strip()
FOREIGN = "i386" if NATIVE != "i386" else "amd64"


def stanza(name, status, architecture, **more):
    fields = {"Package": name, "Status": status, "Priority": "optional", "Section": "misc",
              "Maintainer": "Nobody <nobody@example.org>", "Architecture": architecture,
              "Version": "1.0", "Description": f"{name}, a package of the test's database", **more}
    return "".join(f"{key}: {value}\n" for key, value in fields.items())


# One package in each state that ensure_packages must tell apart.
STATUS = "\n".join([
    stanza("native-tool", "install ok installed", NATIVE),
    stanza("foreign-only", "install ok installed", FOREIGN, **{"Multi-Arch": "same"}),
    stanza("every-arch", "install ok installed", "all"),
    stanza("removed-tool", "deinstall ok config-files", NATIVE,
           Conffiles="\n /etc/removed-tool.conf 0123456789abcdef0123456789abcdef"),
])

RECORDER = """#!/bin/sh
# Keeps each call, one a line, instead of changing the machine.
echo "$*" >>"$KESTRELMOOR3_TEST_RECORD"
"""


class Machine:
    """A dpkg database, and an apt-get that records, of a test's own."""

    def __init__(self, test, status=STATUS, foreign=(FOREIGN, "ppc64el")):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)
        self.admin = self.folder / "dpkg"
        (self.admin / "updates").mkdir(parents=True)
        (self.admin / "info").mkdir()
        (self.admin / "status").write_text(status)
        (self.admin / "arch").write_text("".join(f"{name}\n" for name in foreign))
        self.bin = self.folder / "bin"
        self.bin.mkdir()
        self.record = self.folder / "record"
        self.record.touch()
        for name in ("apt-get", "sudo"):
            (self.bin / name).write_text(RECORDER)
            (self.bin / name).chmod(0o755)

    def environment(self, **more):
        return {**os.environ, "DPKG_ADMINDIR": str(self.admin), "KESTRELMOOR3_TEST_RECORD": str(self.record),
                "PATH": f"{self.bin}:{os.environ['PATH']}", "LC_ALL": "C", **more}

    def run(self, script, *arguments, **more):
        """Runs a script that sources lib.sh, as our scripts do."""
        return subprocess.run(["bash", "-c", f"set -euo pipefail; . '{SCRIPTS}/lib.sh'; {script}", "lib", *arguments],
                              capture_output=True, text=True, env=self.environment(**more), timeout=120)

    def calls(self):
        return self.record.read_text().splitlines()

    def foreign_architectures(self):
        return subprocess.run(["dpkg", "--print-foreign-architectures"], capture_output=True, text=True,
                              env=self.environment(), check=True).stdout.split()


def installs(calls):
    """The packages of each `apt-get install` call recorded."""
    return [call.split()[call.split().index("--no-install-recommends") + 3:]
            for call in calls if " install " in f" {call} "]


class EnsurePackagesTest(unittest.TestCase):
    def test_installs_exactly_what_dpkg_does_not_have(self):
        cases = [
            # (asked for, what apt-get installs)
            (["native-tool"], []),
            (["every-arch", f"every-arch:{FOREIGN}"], []),
            ([f"foreign-only:{FOREIGN}"], []),
            (["foreign-only"], ["foreign-only"]),
            (["removed-tool"], ["removed-tool"]),
            (["never-known"], ["never-known"]),
            (["native-tool", "never-known", "removed-tool", "every-arch"], ["never-known", "removed-tool"]),
        ]
        for asked, missing in cases:
            with self.subTest(asked=asked):
                machine = Machine(self)
                run = machine.run('ensure_packages "$@"', *asked)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                calls = machine.calls()
                self.assertEqual(installs(calls), [missing] if missing else [])
                # The lists are brought up to date once, and only when something is missing.
                self.assertEqual(calls.count("update -qq"), 1 if missing else 0)

    def test_the_install_stage_installs_python_then_what_the_purpose_lists(self):
        # As the install stage calls it: lib.sh run as a program.
        machine = Machine(self)
        run = subprocess.run([f"{SCRIPTS}/lib.sh", "ensure_needs", "build"], capture_output=True, text=True,
                             env=machine.environment(), timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        listed = subprocess.run(["python3", f"{SCRIPTS}/packages.py", "packages", "build"], capture_output=True,
                                text=True, check=True).stdout.split()
        self.assertEqual(installs(machine.calls()), [["python3"], listed])
        usage = subprocess.run([f"{SCRIPTS}/lib.sh", "install", "build"], capture_output=True, text=True,
                               env=machine.environment(), timeout=60)
        self.assertEqual(usage.returncode, BROKEN)
        self.assertIn("BROKEN: usage: scripts/lib.sh ensure_needs PURPOSE...", usage.stderr)

    def test_a_package_of_an_architecture_dpkg_lacks_has_it_added_first_once(self):
        machine = Machine(self)
        run = machine.run('ensure_packages "$@"', "a:s390x", "b:s390x", "c:arm64", "foreign-only")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout.count("Adding the architecture s390x"), 1)
        self.assertEqual(run.stdout.count("Adding the architecture arm64"), 1)
        self.assertLessEqual({"s390x", "arm64", FOREIGN, "ppc64el"}, set(machine.foreign_architectures()))
        self.assertEqual(machine.calls()[0], "update -qq")
        self.assertEqual(installs(machine.calls()), [["a:s390x", "b:s390x", "c:arm64", "foreign-only"]])

    def test_adds_each_architecture_it_lacks_even_when_its_name_is_within_anothers(self):
        machine = Machine(self, foreign=("ppc64el", FOREIGN))
        run = machine.run('ensure_architectures "$@"', "ppc64", "ppc64el", FOREIGN, "ppc64", "armel")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(), ["Adding the architecture ppc64", "Adding the architecture armel"])
        self.assertLessEqual({"ppc64", "ppc64el", "armel"}, set(machine.foreign_architectures()))

    def test_a_real_failure_of_dpkg_query_is_broken_with_its_message(self):
        machine = Machine(self, status="Package: half a stanza\nStatus: no such state\n")
        run = machine.run('ensure_packages "$@"; echo not reached', "native-tool")
        self.assertEqual(run.returncode, BROKEN, run.stdout + run.stderr)
        self.assertNotIn("not reached", run.stdout)
        self.assertIn("dpkg-query: error", run.stderr)
        self.assertRegex(run.stderr.splitlines()[-1], r"BROKEN: dpkg-query -W native-tool ended with status 2: .+")
        self.assertEqual(machine.calls(), [])


class UnexplainedFailureTest(unittest.TestCase):
    def test_a_command_that_ends_a_script_is_named_with_its_status(self):
        machine = Machine(self)
        cases = [
            # (script, exit status, last line)
            ("false", BROKEN, r"lib: BROKEN: `false` ended with status 1 \(lib:1\)"),
            ("answer=$(exit 4)", BROKEN, r"lib: BROKEN: `answer=\$\(exit 4\)` ended with status 4"),
            ("f() { grep -q absent /dev/null; }; f", BROKEN, r"lib: BROKEN: `grep -q absent /dev/null` ended with status 1"),
            # Our own helper has said why already, also from a subshell.
            ("x=$(broken no such row)", BROKEN, r"lib: BROKEN: no such row"),
            # A failure the script handles is not one.
            ("false || true; grep -q absent /dev/null && echo found; echo went on", 0, r"went on"),
        ]
        for script, status, last in cases:
            with self.subTest(script=script):
                run = machine.run(script)
                self.assertEqual(run.returncode, status)
                self.assertRegex((run.stdout + run.stderr).splitlines()[-1], last)

    def test_a_script_without_set_e_is_left_to_handle_its_failures(self):
        run = subprocess.run(["bash", "-c", f"set -u; . '{SCRIPTS}/lib.sh'; false; echo handled"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "handled\n", ""))


class LocalRepository:
    """An apt configuration of its own: package lists that a real `apt-get
    update` made from a local repository whose index names packages with
    no file behind them, so that fetching one fails as a vanished mirror
    file does."""

    def __init__(self, machine, architecture):
        self.folder = machine.folder / "apt"
        repository = self.folder / "repository"
        index = repository / "dists/stable/main" / f"binary-{architecture}"
        index.mkdir(parents=True)
        index.joinpath("Packages").write_text("\n".join(
            stanza(name, "", architecture, Filename=f"pool/{name}_1.0_{architecture}.deb", Size="1000",
                   SHA256="0" * 64).replace("Status: \n", "")
            for name in ("libc6", "libfaketime")))
        for name in ("lists/partial", "cache/archives/partial", "state"):
            (self.folder / name).mkdir(parents=True)
        (self.folder / "sources.list").write_text(
            f"deb [trusted=yes arch={architecture}] file:{repository} stable main\n")
        self.config = self.folder / "apt.conf"
        self.config.write_text(textwrap.dedent(f"""\
            Dir::Etc::SourceList "{self.folder}/sources.list";
            Dir::Etc::SourceParts "-";
            Dir::State "{self.folder}/state";
            Dir::State::Lists "{self.folder}/lists";
            Dir::State::status "{machine.admin}/status";
            Dir::Cache "{self.folder}/cache";
            APT::Architecture "{NATIVE}";
            APT::Architectures {{ "{NATIVE}"; "{architecture}"; }};
            """))
        subprocess.run(["apt-get", "-q", "update"], env={**os.environ, "APT_CONFIG": str(self.config)},
                       capture_output=True, check=True, timeout=120)


class InstallStageFailureTest(unittest.TestCase):
    """Each way the install path fails ends the stage with a reason that
    names the command and its exit status."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.logs = folder.name

    def reason(self, command, environment):
        saved = dict(os.environ)
        self.addCleanup(lambda: (os.environ.clear(), os.environ.update(saved)))
        os.environ.clear()
        os.environ.update(environment)
        with open(os.devnull, "w") as shown:
            stage.run("install", command, root=Path(self.logs), out=shown)
        result = json.loads((Path(self.logs) / stage.RESULTS / "install.json").read_text(encoding="utf-8"))
        return result["outcome"], result["reason"]

    def test_a_package_apt_cannot_find(self):
        machine = Machine(self)
        repository = LocalRepository(machine, NATIVE)
        # The real apt-get, reading the lists of the local repository alone.
        (machine.bin / "apt-get").unlink()
        outcome, reason = self.reason([f"{SCRIPTS}/lib.sh", "ensure_packages", "native-tool", "never-known"],
                                      machine.environment(APT_CONFIG=str(repository.config)))
        self.assertEqual(outcome, "broken")
        self.assertRegex(reason, r"apt-get install could not install never-known \(status 100\)")

    def test_a_dpkg_database_that_cannot_be_read(self):
        machine = Machine(self, status="Package: half a stanza\n")
        outcome, reason = self.reason([f"{SCRIPTS}/lib.sh", "ensure_needs", "build"], machine.environment())
        self.assertEqual(outcome, "broken")
        self.assertRegex(reason, r"dpkg-query -W \S+ ended with status 2: dpkg-query: ")

    @unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is not installed")
    def test_a_library_root_that_cannot_be_fetched(self):
        machine = Machine(self, foreign=("arm64",))
        repository = LocalRepository(machine, "arm64")
        (machine.bin / "apt-get").unlink()
        outcome, reason = self.reason(
            [f"{ROOT}/cmake/library_root.sh", "fetch", "debian", "arm64"],
            machine.environment(APT_CONFIG=str(repository.config),
                                KESTRELMOOR3_LIBRARY_ROOT_CACHE=str(machine.folder / "cache")))
        self.assertEqual(outcome, "broken")
        self.assertRegex(reason, r"library root for arm64: apt-get download -q libc6:arm64 ended with status 100")


if __name__ == "__main__":
    unittest.main()
