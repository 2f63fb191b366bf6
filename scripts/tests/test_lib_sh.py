"""The install path of scripts/lib.sh, against the real dpkg and apt.

dpkg and apt read a database and a configuration of the test's own
(DPKG_ADMINDIR, APT_CONFIG): a status file holding a package in each state
that matters, an arch file of the foreign architectures, and package lists
that a real `apt-get update` makes from a local repository, so that nothing
is downloaded. apt-get is a recorder first on PATH that keeps every call and
hands simulations (-s) to the real apt-get; where a test lets it, every
call.
"""

import fcntl
import os
import shutil
import subprocess
import tempfile
import textwrap
import unittest
from pathlib import Path

from exit_statuses import BROKEN

SCRIPTS = Path(__file__).resolve().parent.parent
ROOT = SCRIPTS.parent
NATIVE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                        check=True).stdout.strip()
FOREIGN = "i386" if NATIVE != "i386" else "amd64"


def stanza(name, architecture, **more):
    fields = {"Package": name, "Priority": "optional", "Section": "misc",
              "Maintainer": "Nobody <nobody@example.org>", "Architecture": architecture,
              "Version": "1.0", "Description": f"{name}, a package of the test's own", **more}
    return "".join(f"{key}: {value}\n" for key, value in fields.items())


# One package in each state that apt must tell apart.
STATUS = "\n".join([
    stanza("native-tool", NATIVE, Status="install ok installed"),
    stanza("foreign-only", FOREIGN, Status="install ok installed", **{"Multi-Arch": "same"}),
    stanza("removed-tool", NATIVE, Status="deinstall ok config-files",
           Conffiles="\n /etc/removed-tool.conf 0123456789abcdef0123456789abcdef"),
])

# The local repository: what apt can install, with no file behind it (an
# index for each architecture that dpkg knows or is given).
REPOSITORY = {
    NATIVE: ["missing-tool", "removed-tool", "foreign-only"],
    FOREIGN: [],
    "ppc64el": [],
    "s390x": ["s390x-tool"],
}

RECORDER = """#!/bin/sh
# Keeps each call, one a line; hands it to the real apt-get where it changes
# nothing (a simulation) or where the test lets it.
echo "$*" >>"$KESTRELMOOR3_TEST_RECORD"
case $1 in -s) exec /usr/bin/apt-get "$@" ;; esac
[ -z "$KESTRELMOOR3_TEST_REAL_APT" ] || exec /usr/bin/apt-get "$@"
"""


class Machine:
    """A dpkg database, apt's configuration and package lists, and the
    apt-get recorder, of a test's own."""

    def __init__(self, test, lists=True):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)
        self.admin = self.folder / "dpkg"
        for name in ("updates", "info"):
            (self.admin / name).mkdir(parents=True)
        (self.admin / "status").write_text(STATUS)
        (self.admin / "arch").write_text(f"{FOREIGN}\nppc64el\n")
        apt = self.folder / "apt"
        repository = apt / "repository"
        for architecture, names in REPOSITORY.items():
            index = repository / "dists/stable/main" / f"binary-{architecture}"
            index.mkdir(parents=True)
            index.joinpath("Packages").write_text("\n".join(
                stanza(name, architecture, Filename=f"pool/{name}_1.0_{architecture}.deb", Size="1000",
                       SHA256="0" * 64, **{"Multi-Arch": "same"}) for name in names))
        for name in ("lists/partial", "cache/archives/partial", "state"):
            (apt / name).mkdir(parents=True)
        (apt / "sources.list").write_text(f"deb [trusted=yes] file:{repository} stable main\n")
        self.config = apt / "apt.conf"
        self.config.write_text(textwrap.dedent(f"""\
            Dir::Etc::SourceList "{apt}/sources.list";
            Dir::Etc::SourceParts "-";
            Dir::State "{apt}/state";
            Dir::State::Lists "{apt}/lists";
            Dir::State::status "{self.admin}/status";
            Dir::Cache "{apt}/cache";
            Dir::Log "{apt}/log";
            """))
        self.bin = self.folder / "bin"
        self.bin.mkdir()
        (self.bin / "apt-get").write_text(RECORDER)
        (self.bin / "apt-get").chmod(0o755)
        # As root it is never called; elsewhere the test's database is the user's.
        (self.bin / "sudo").write_text('#!/bin/sh\nexec "$@"\n')
        (self.bin / "sudo").chmod(0o755)
        self.record = self.folder / "record"
        self.record.touch()
        if lists:
            subprocess.run(["/usr/bin/apt-get", "-q", "update"], env=self.environment(), capture_output=True, check=True,
                           timeout=120)

    def environment(self, **more):
        return {**os.environ, "DPKG_ADMINDIR": str(self.admin), "APT_CONFIG": str(self.config),
                "KESTRELMOOR3_TEST_RECORD": str(self.record), "PATH": f"{self.bin}:{os.environ['PATH']}",
                "LC_ALL": "C", **more}

    def run(self, *arguments, **more):
        """scripts/lib.sh run as a program, as the install stage runs it."""
        return subprocess.run([f"{SCRIPTS}/lib.sh", *arguments], capture_output=True, text=True,
                              env=self.environment(**more), timeout=120)

    def calls(self):
        return self.record.read_text().splitlines()

    def foreign_architectures(self):
        return subprocess.run(["dpkg", "--print-foreign-architectures"], capture_output=True, text=True,
                              env=self.environment(), check=True).stdout.split()


class EnsurePackagesTest(unittest.TestCase):
    def test_where_nothing_is_missing_apt_only_simulates(self):
        # No package lists at all, and dpkg's lock held by another: nothing
        # waits, and nothing runs as root.
        cases = [["native-tool"], [f"foreign-only:{FOREIGN}"], ["native-tool", f"foreign-only:{FOREIGN}"]]
        for asked in cases:
            with self.subTest(asked=asked):
                machine = Machine(self, lists=False)
                with open(machine.admin / "lock-frontend", "w") as frontend, open(machine.admin / "lock", "w") as lock:
                    fcntl.lockf(frontend, fcntl.LOCK_EX)
                    fcntl.lockf(lock, fcntl.LOCK_EX)
                    run = machine.run("ensure_packages", *asked)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertEqual(machine.calls(), [f"-s satisfy {' '.join(asked)}"])
                self.assertEqual(run.stdout, "")

    def test_what_is_missing_is_installed_by_satisfy_with_the_architectures_it_names(self):
        cases = [
            # (asked for, lists there, architectures added, calls after the simulation)
            (["native-tool", "missing-tool", "removed-tool"], True, [], ["satisfy"]),
            (["native-tool", "missing-tool"], False, [], ["update", "satisfy"]),
            ([f"foreign-only:{FOREIGN}", "s390x-tool:s390x", "missing-tool", "s390x-tool:s390x"], True,
             ["s390x"], ["update", "satisfy"]),
        ]
        for asked, lists, added, calls in cases:
            with self.subTest(asked=asked, lists=lists):
                machine = Machine(self, lists=lists)
                run = machine.run("ensure_packages", *asked)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertEqual([line for line in run.stdout.splitlines() if line.startswith("Adding")],
                                 [f"Adding the architecture {name}" for name in added])
                self.assertEqual(machine.foreign_architectures(), [FOREIGN, "ppc64el", *added])
                recorded = machine.calls()
                self.assertEqual(recorded[0], f"-s satisfy {' '.join(asked)}")
                self.assertEqual([call.split()[0] for call in recorded[1:]], calls)
                self.assertEqual(recorded[-1], "satisfy -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "
                                 + " ".join(asked))

    def test_lists_too_old_to_install_from_are_brought_up_to_date_once(self):
        # Lists that name a file the mirror no longer has: satisfy fails
        # until they are brought up to date.
        machine = Machine(self)
        (machine.bin / "apt-get").write_text(RECORDER + textwrap.dedent("""\
            case $1 in
              update) touch "$KESTRELMOOR3_TEST_RECORD.updated" ;;
              satisfy) [ -e "$KESTRELMOOR3_TEST_RECORD.updated" ] || { echo "E: Failed to fetch"; exit 100; } ;;
            esac
            """))
        run = machine.run("ensure_packages", "missing-tool")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual([call.split()[0] for call in machine.calls()], ["-s", "satisfy", "update", "satisfy"])

    def test_a_package_apt_cannot_find_is_broken_with_apts_words(self):
        machine = Machine(self)
        run = machine.run("ensure_packages", "native-tool", "never-known", KESTRELMOOR3_TEST_REAL_APT="1")
        self.assertEqual(run.returncode, BROKEN, run.stdout + run.stderr)
        self.assertEqual([call.split()[0] for call in machine.calls()], ["-s", "update", "satisfy"])
        self.assertRegex(run.stderr.splitlines()[-1],
                         r"^lib.sh: BROKEN: apt-get satisfy could not install what is missing \(status 100: "
                         r".*Depends: never-known but it is not installable.*E: .+\)$")

    def test_the_install_stage_installs_what_the_purpose_lists(self):
        # (What reads the table, python3 and arch-test, is installed first
        # where it is missing: the plain Debian root of fresh-debian-stages.)
        machine = Machine(self)
        run = machine.run("ensure_needs", "build")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        listed = subprocess.run(["python3", f"{SCRIPTS}/packages.py", "packages", "build"], capture_output=True,
                                text=True, check=True).stdout.split()
        installs = [call.split()[6:] for call in machine.calls() if call.startswith("satisfy ")]
        self.assertEqual(installs[-1], listed)
        usage = machine.run("install", "build")
        self.assertEqual(usage.returncode, BROKEN)
        self.assertIn("BROKEN: usage: scripts/lib.sh ensure_needs PURPOSE...", usage.stderr)


class LibraryRootTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("mmdebstrap"), "mmdebstrap is not installed")
    def test_a_library_root_that_cannot_be_fetched_is_broken_with_mmdebstraps_words(self):
        # The archive this machine's apt sources name (the test's own) has
        # no libc6 of that architecture. The root fetched before an
        # apt-get update since stays as it was.
        machine = Machine(self)
        cache = machine.folder / "cache"
        (cache / "arm64").mkdir(parents=True)
        (cache / "arm64/root.tar").write_bytes(b"as fetched before")
        os.utime(cache / "arm64/root.tar", (0, 0))
        run = subprocess.run([f"{ROOT}/cmake/library_root.sh", "fetch", "debian", "arm64"], capture_output=True,
                             text=True, env=machine.environment(KESTRELMOOR3_LIBRARY_ROOT_CACHE=str(cache), KESTRELMOOR3_TEST_REAL_APT="1"),
                             timeout=300)
        self.assertEqual(run.returncode, BROKEN, run.stdout + run.stderr)
        self.assertIn("E: ", run.stderr)
        self.assertRegex(run.stderr.splitlines()[-1],
                         r"^library_root.sh: BROKEN: library root for arm64: mmdebstrap --variant=extract "
                         r"--architectures=arm64 .* ended with status \d+$")
        self.assertEqual((cache / "arm64/root.tar").read_bytes(), b"as fetched before")


class UnexplainedFailureTest(unittest.TestCase):
    def run_script(self, script):
        return subprocess.run(["bash", "-c", f"set -euo pipefail; . '{SCRIPTS}/lib.sh'; {script}", "lib"],
                              capture_output=True, text=True, timeout=60)

    def test_a_command_that_ends_a_script_is_named_with_its_status(self):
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
                run = self.run_script(script)
                self.assertEqual(run.returncode, status)
                self.assertRegex((run.stdout + run.stderr).splitlines()[-1], last)

    def test_a_script_without_set_e_is_left_to_handle_its_failures(self):
        run = subprocess.run(["bash", "-c", f"set -u; . '{SCRIPTS}/lib.sh'; false; echo handled"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "handled\n", ""))


if __name__ == "__main__":
    unittest.main()
