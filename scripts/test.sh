#!/usr/bin/env bash
# Installs what the tests need, builds with g++ and with clang++, and runs
# every test; then cross-builds the Windows executables, checks them, runs
# the end-to-end tests against the 64-bit one under Wine and the chosen ones
# against the 32-bit one of the Windows zip under 32-bit Wine; then proves
# the Linux builds for arm64, 32-bit x86 and s390x under emulation
# (scripts/cross-test.sh); then the hardening stage (sanitizers, fuzzing,
# clang-tidy, valgrind). Every executable built is checked to divide in
# hardware (scripts/check-divide.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake g++ clang make libgtest-dev libbenchmark-dev strace faketime locales util-linux \
  mount g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
cmake --workflow --preset test
scripts/check-divide.sh x86_64 build/test/Kestrelmoor3
cmake --workflow --preset clang-test
scripts/check-divide.sh x86_64 build/clang-test/Kestrelmoor3
cmake --workflow --preset windows-i686
scripts/check_windows_exe.sh i686 build/windows-i686/Kestrelmoor3.exe
scripts/check-divide.sh i686 build/windows-i686/Kestrelmoor3.exe
cmake --workflow --preset windows-x86_64
scripts/check_windows_exe.sh x86_64 build/windows-x86_64/Kestrelmoor3.exe
scripts/check-divide.sh x86_64 build/windows-x86_64/Kestrelmoor3.exe
cmake --workflow --preset wine-test
scripts/cross-test.sh
scripts/wine-test-i686.sh
scripts/check-packaging.sh
scripts/hardening.sh
