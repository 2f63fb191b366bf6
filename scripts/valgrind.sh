#!/usr/bin/env bash
# Runs the release executable under valgrind's memcheck the way a user does:
# the usage line, normal runs (in the C locale and in Japanese locales, one of
# them Shift_JIS), and failing runs (a missing directory, a full disk on
# standard output). Each must keep its own exit status and output and leave
# memcheck nothing to report: no invalid access, no uninitialised value, no
# block definitely or possibly lost. (Blocks still reachable when exit() ends
# the process from inside a call are not leaks.)
#
# A Japanese run counts only when its locale loaded: the C library falls back
# to the C locale without a word, so each one is checked first (`locale
# charmap` under the same environment must name the locale's own character
# set); a locale that did not load ends the check as broken.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_needs valgrind
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} cmake --workflow --preset release
program=$PWD/$(python3 scripts/builds.py folder release)/Kestrelmoor3
suppressions=$PWD/scripts/memcheck.supp

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The locales come from this folder (LOCPATH), built here.
mkdir "$scratch/locales"
# Each locale's character set, as `locale charmap` names it once it loaded.
declare -A charmap=([ja_JP.UTF-8]=UTF-8 [ja_JP.SJIS]=SHIFT_JIS)
for locale in "${!charmap[@]}"; do
  # -c: Shift_JIS is not ASCII-compatible, which localedef warns about.
  localedef -c -f "${charmap[$locale]}" -i ja_JP "$scratch/locales/$locale" 2>/dev/null || true
  [ -d "$scratch/locales/$locale" ] || broken "localedef could not build $locale"
done

# valgrind's status when memcheck found something: distinct from the
# program's own statuses 0 and 1 (the report in memcheck.log fails the run
# in any case).
memcheck_found=3
failures=0

# check NAME EXPECTED_STATUS STDOUT_TARGET [VAR=VALUE...] -- ARGUMENT...
check() {
  local name=$1 expected=$2 output=$3
  shift 3
  local environment=()
  while [ "$1" != "--" ]; do environment+=("$1"); shift; done
  shift
  local setting loaded
  for setting in "${environment[@]}"; do
    case $setting in
      LANG=* | LC_ALL=*)
        loaded=$(env -i PATH="$PATH" LOCPATH="$scratch/locales" "${environment[@]}" locale charmap 2>/dev/null)
        [ "$loaded" = "${charmap[${setting#*=}]}" ] ||
          broken "$name: the locale ${setting#*=} did not load (locale charmap: $loaded)" ;;
    esac
  done
  local status=0
  (cd "$scratch" && env -i PATH="$PATH" LOCPATH="$scratch/locales" "${environment[@]}" \
    valgrind -q --error-exitcode=$memcheck_found --leak-check=full \
    --suppressions="$suppressions" --log-file="$scratch/memcheck.log" \
    "$program" "$@" >"$output") || status=$?
  if [ "$status" -eq "$expected" ] && [ ! -s "$scratch/memcheck.log" ]; then
    echo "valgrind: $name: clean (status $status)"
  else
    echo "valgrind: $name: status $status (expected $expected)" >&2
    cat "$scratch/memcheck.log" >&2
    failures=$((failures + 1))
  fi
}

check "usage line" 0 "$scratch/stdout" --
grep -q '^usage: Kestrelmoor3  \[OutPutFileName\] LimitCount' "$scratch/stdout" \
  || { echo "valgrind: the usage line is missing" >&2; failures=$((failures + 1)); }
check "normal run" 0 "$scratch/stdout" -- primes.txt 1000
[ "$(wc -l <"$scratch/primes.txt")" -eq 168 ] \
  || { echo "valgrind: the normal run did not list 168 primes" >&2; failures=$((failures + 1)); }
check "normal run, ja_JP.UTF-8" 0 "$scratch/stdout" LANG=ja_JP.UTF-8 -- primes.txt 100
check "normal run, ja_JP.SJIS" 0 "$scratch/stdout" LANG=ja_JP.SJIS -- primes.txt '$FF'
check "missing directory" 1 "$scratch/stdout" -- missing/primes.txt 100
grep -q '^EInOutError' "$scratch/stdout" \
  || { echo "valgrind: the failing run wrote no report" >&2; failures=$((failures + 1)); }
check "missing directory, ja_JP.SJIS" 1 "$scratch/stdout" LANG=ja_JP.SJIS -- missing/primes.txt
check "standard output on a full disk" 1 /dev/full -- primes.txt 100

[ "$failures" -eq 0 ] || failed "$failures run(s) failed"
