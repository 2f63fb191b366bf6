#!/usr/bin/env bash
# wine_prefix.sh start LOADER EXE TEMPLATE [OWN...] | own LOADER TEMPLATE |
#                stop LOADER [OWN...]:
# readies the Wine prefixes that the end-to-end tests of the Windows build
# run in, or ends their Wine processes afterwards.
#
# start checks that EXE was built, then readies TEMPLATE unless it is
# current, and makes the prefix WINEPREFIX names and each prefix OWN names
# anew from it, as own does. Readying a prefix takes minutes here (wineboot
# sets up Wine's 32-bit part too, under emulation where the kernel runs no
# 32-bit code) and fills 1.3 GB, so one TEMPLATE serves every build folder
# that runs tests under Wine: it is readied once, under a lock, into a
# folder of its own renamed into place when done, and again only when
# Wine's installation has changed since. A run that found its prefix
# outdated would update it itself, print Wine's notice on standard error and
# take far longer than the others.
#
# own makes the prefix WINEPREFIX names from TEMPLATE, a prefix that start
# readied or made: a registry of its own (a copy of TEMPLATE's), TEMPLATE's
# drive C: through a link, and a server of its own left running, so that
# each run need not start one (it goes away by itself a minute after its
# last client, should stop never come). Wine keeps a prefix's regional
# settings in its registry and rewrites all of them when a program starts
# under another locale than the one before, so tests that share one
# registry at the same time change each other's banners: each test holds
# one of these prefixes to itself (tests/e2e/harness.cpp).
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

# Wine takes a prefix for current while its .update-timestamp holds the
# modification time of the wine.inf it was readied from (Wine's own rule,
# which it checks at every start; it ends the line as Windows does).
template_is_current() {
  local template=$1 wine_inf stamp
  wine_inf=$(dirname "$loader")/../../share/wine/wine.inf
  stamp=$(tr -d '\r\n' <"$template/.update-timestamp" 2>/dev/null) || return 1
  [ -f "$template/system.reg" ] && [ -f "$wine_inf" ] && [ "$stamp" = "$(stat -c %Y "$wine_inf")" ]
}

# ready_template TEMPLATE: readies TEMPLATE with wineboot unless it is
# current. The lock keeps two builds from readying it at once; Wine's
# processes do not inherit it, so none outlives its holder with it. The new
# prefix takes the place of the old one only once wineboot has succeeded
# and its server has saved the registry and ended.
ready_template() {
  local template=$1 fresh=$1.new log
  mkdir -p "$(dirname "$template")"
  exec {lock}>"$template.lock"
  flock "$lock"
  if ! template_is_current "$template"; then
    WINEPREFIX=$fresh "$wineserver" -k {lock}>&- 2>/dev/null || true
    rm -rf "$fresh"
    echo "Readying the Wine prefix $template (minutes, once)"
    if ! log=$(WINEPREFIX=$fresh "$loader" wineboot -u {lock}>&- 2>&1 </dev/null); then
      echo "$log" >&2
      failed "wineboot could not ready a Wine prefix in $fresh"
    fi
    WINEPREFIX=$fresh "$wineserver" -w {lock}>&-
    rm -rf "$template"
    mv "$fresh" "$template"
  fi
  exec {lock}>&-
}

case $action in
  start)
    exe=$3
    template=$4
    # The fixture that lets this machine run the executable's code left why
    # it cannot.
    if [ -n "${KESTRELMOOR3_SKIP_FILE:-}" ] && [ -e "$KESTRELMOOR3_SKIP_FILE" ]; then
      cat "$KESTRELMOOR3_SKIP_FILE"
      exit "$KESTRELMOOR3_SKIPPED"
    fi
    if [ ! -f "$exe" ]; then
      failed "$exe does not exist: build it first (scripts/test.sh does)"
    fi
    ready_template "$template"
    for own in "$WINEPREFIX" "${@:5}"; do
      (
        export WINEPREFIX=$own
        # What an interrupted earlier run left in this prefix would keep
        # its new server from ever ending.
        "$wineserver" -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
        make_own "$template"
      )
    done
    echo "Wine prefixes ready: $WINEPREFIX ${*:5} (from $template)"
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
