#!/usr/bin/env bash
# The hardening checks in one command, for running them by hand: every test
# under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan), each
# libFuzzer target for a bounded time, clang-tidy over src/, and memcheck over
# a few runs of the release executable. Each step fails on any finding.
# scripts/test.sh runs the same four as stages of their own (asan, fuzz,
# clang-tidy, valgrind); each script installs what it needs.
#
# usage: scripts/hardening.sh [FUZZ_SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs hardening
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

cmake --workflow --preset asan
scripts/fuzz.sh "${1:-60}"
scripts/clang-tidy.sh
scripts/valgrind.sh
