#!/usr/bin/env bash
# The whole test command: the stages of scripts/stages.tsv, in its order,
# handed to scripts/stages.py, which runs each, keeps its log in
# build/stages/, decides its outcome and ends with a summary of them all.
# See "The whole test command" in docs/maintainers.md for the exit
# convention and when a skipped stage fails the run
# (KESTRELMOOR3_SKIPPABLE_STAGES).
#
# usage: scripts/test.sh [STAGE|GROUP...]   (default: every stage run by
#                                            default; the install stage
#                                            runs always)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

# The runner and the tables' readers need Python.
ensure_python

exec python3 scripts/stages.py --table scripts/stages.tsv "$@"
