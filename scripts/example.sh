#!/usr/bin/env bash
# Installs what the build needs, builds the release executable and runs it on
# an example: the primes up to 100 into build/primes.txt (inside the build
# folder, so that the clone stays clean).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs build
cmake --workflow --preset release

./build/release/Kestrelmoor3 build/primes.txt 100
echo "build/primes.txt: $(wc -l < build/primes.txt) primes, the last $(tail -n 1 build/primes.txt | tr -d '\r')"
