#!/usr/bin/env bash
# wine_prefix.sh start LOADER EXE [OWN...] | own LOADER TEMPLATE |
#                stop LOADER [OWN...]:
# readies the Wine prefix that WINEPREFIX names for the end-to-end tests of
# the Windows build, or ends the prefix's Wine processes afterwards.
#
# start checks that EXE was built, creates or updates the prefix (several
# seconds the first time: a run that did it itself would print Wine's notice
# on standard error and take far longer than the others) and leaves a
# wineserver running, so that each run need not start one. The server goes
# away by itself a minute after its last client, should stop never come.
# Then it makes each prefix OWN names anew from it, as own does.
#
# own makes the prefix WINEPREFIX names from TEMPLATE, a prefix that start
# readied: a registry of its own (a copy of TEMPLATE's), TEMPLATE's drive C:
# through a link, and a server of its own kept up as start does. Wine keeps
# a prefix's regional settings in its registry and rewrites all of them when
# a program starts under another locale than the one before, so tests that
# share one registry at the same time change each other's banners: each
# test holds one of these prefixes to itself (tests/e2e/harness.cpp).
#
# stop ends the Wine processes of WINEPREFIX and of each OWN.
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib.sh"

action=$1
loader=$2
wineserver=$(dirname "$loader")/wineserver
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"

# Leaves a server of the prefix running, and Wine's own services with it.
keep_up() {
  # Detached from this script's output, which the test runner waits on.
  "$wineserver" -p60 </dev/null >/dev/null 2>&1
  # Wine's own services run while any program does, and start again with
  # the next one after they ended: a program traced with strace -f would
  # take them into its trace and wait for their end. An idle program keeps
  # them up (pinging itself once a second, twenty minutes at most).
  "$loader" ping -n 1200 127.0.0.1 </dev/null >/dev/null 2>&1 &
  # Up once a program after it has run.
  "$loader" cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# make_own TEMPLATE: makes the prefix WINEPREFIX names from TEMPLATE.
make_own() {
  local template=$1
  if [ ! -f "$template/system.reg" ]; then
    broken "$template is no readied Wine prefix (the fixture wine.prefix.start readies it)"
  fi
  mkdir -p "$WINEPREFIX/dosdevices"
  # The registry as the template's server last saved it (it writes each
  # file anew and renames it into place), and the stamp that tells Wine the
  # prefix is up to date.
  cp -p "$template"/*.reg "$template/.update-timestamp" "$WINEPREFIX/"
  ln -s "$template/drive_c" "$WINEPREFIX/drive_c"
  ln -s ../drive_c "$WINEPREFIX/dosdevices/c:"
  ln -s / "$WINEPREFIX/dosdevices/z:"
  keep_up
}

case $action in
  start)
    exe=$3
    # The fixture that lets this machine run the executable's code left why
    # it cannot.
    if [ -n "${KESTRELMOOR3_SKIP_FILE:-}" ] && [ -e "$KESTRELMOOR3_SKIP_FILE" ]; then
      cat "$KESTRELMOOR3_SKIP_FILE"
      exit "$KESTRELMOOR3_SKIPPED"
    fi
    if [ ! -f "$exe" ]; then
      failed "$exe does not exist: build it first (scripts/test.sh does)"
    fi
    # What an interrupted earlier run left in this prefix would keep the
    # server below from ever ending.
    "$wineserver" -k 2>/dev/null || true
    if ! log=$("$loader" wineboot -u 2>&1 </dev/null); then
      echo "$log" >&2
      failed "wineboot could not ready $WINEPREFIX"
    fi
    # wineboot's server ends with its last process; the lasting one is
    # started after it (before it, wineboot takes a minute longer).
    "$wineserver" -w
    keep_up
    template=$WINEPREFIX
    for own in "${@:4}"; do
      (
        export WINEPREFIX=$own
        "$wineserver" -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
        make_own "$template"
      )
    done
    echo "Wine prefixes ready: $WINEPREFIX ${*:4}"
    ;;
  own)
    make_own "$3"
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    for own in "${@:3}"; do
      WINEPREFIX=$own "$wineserver" -k 2>/dev/null || true
    done
    ;;
  *)
    echo "usage: $0 start LOADER EXE [OWN...] | own LOADER TEMPLATE | stop LOADER [OWN...]" >&2
    exit 2
    ;;
esac
