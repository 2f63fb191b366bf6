#!/usr/bin/env bash
# Installs what the tests need, builds with g++ and with clang++, and runs
# every test; then the hardening stage (sanitizers, fuzzing, clang-tidy,
# valgrind).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake g++ clang make libgtest-dev libbenchmark-dev strace faketime locales util-linux \
  mount
cmake --workflow --preset test
cmake --workflow --preset clang-test
scripts/hardening.sh
