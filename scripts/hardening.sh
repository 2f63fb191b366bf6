#!/usr/bin/env bash
# The hardening stage, run by scripts/test.sh after the ordinary tests: every
# test under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan),
# each libFuzzer target for a bounded time, clang-tidy over src/, and memcheck
# over a few runs of the release executable. Each step fails on any finding.
#
# usage: scripts/hardening.sh [FUZZ_SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake g++ clang make libgtest-dev strace faketime locales util-linux mount \
  libclang-rt-14-dev clang-tidy-14 llvm valgrind
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

cmake --workflow --preset asan
scripts/fuzz.sh "${1:-60}"
scripts/clang-tidy.sh
scripts/valgrind.sh
