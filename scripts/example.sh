#!/usr/bin/env bash
# Installs what the build needs, builds the release executable and runs it on
# an example: the primes up to 100 into primes.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake g++ make
cmake --workflow --preset release

./build/release/Kestrelmoor3 primes.txt 100
echo "primes.txt: $(wc -l < primes.txt) primes, the last $(tail -n 1 primes.txt | tr -d '\r')"
