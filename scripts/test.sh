#!/usr/bin/env bash
# The whole test command: chooses the stages and their order, and hands them
# to scripts/stages.py, which runs each, keeps its log in build/stages/,
# decides its outcome and ends with a summary of them all. See "The whole
# test command" in docs/maintainers.md for what each stage proves, the exit
# convention and when a skipped stage fails the run
# (KESTRELMOOR3_SKIPPABLE_STAGES).
#
# usage: scripts/test.sh [STAGE...]   (default: every stage; the install
#                                      stage runs always)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

# The runner and the architecture table's reader need Python.
ensure_python

stages=(
  # What every stage needs (scripts/packages.tsv): packages, and the cross
  # builds' library roots, fetched so that no later stage downloads anything.
  --stage install "scripts/lib.sh ensure_needs test-command"
  --stage scripts "python3 -B -m unittest discover --start-directory scripts/tests --top-level-directory scripts"
  --stage test "cmake --workflow --preset test"
  --stage clang-test "cmake --workflow --preset clang-test"
  --stage windows-i686 "cmake --workflow --preset windows-i686"
  --stage windows-x86_64 "cmake --workflow --preset windows-x86_64"
  --stage wine-test "cmake --workflow --preset wine-test"
  --stage wine-test-i686 "cmake --workflow --preset wine-test-i686"
  --stage coverage "cmake --workflow --preset coverage"
)
# One stage for each Linux architecture of the table but this machine's own.
foreign=$(python3 scripts/architectures.py foreign)
for processor in $foreign; do
  stages+=(--stage "linux-$processor" "cmake --workflow --preset linux-$processor")
done
stages+=(
  # It runs the end-to-end tests on the installed program through ctest.
  --stage packaging "scripts/check-packaging.sh" packaging
  --stage release "scripts/check-release.sh"
  --stage asan "cmake --workflow --preset asan"
  --stage fuzz "scripts/fuzz.sh"
  --stage clang-tidy "scripts/clang-tidy.sh"
  --stage valgrind "scripts/valgrind.sh"
)
only=()
[ $# -eq 0 ] || only=(--only "$@")
exec python3 scripts/stages.py --always install "${only[@]}" "${stages[@]}"
