#!/usr/bin/env bash
# Shared by the scripts in this folder: how a check ends, and installing what
# a purpose needs (scripts/packages.tsv): the Debian packages that are
# missing (apt-get satisfy) and the cross builds' library roots.
#
# Sourced by the scripts; run as `scripts/lib.sh ensure_needs PURPOSE...` it
# does that one thing (the install stage of scripts/test.sh).

# Every check ends with one of these exit statuses, automake's test protocol
# (CTest's SKIP_RETURN_CODE follows it), and says why in one line when it is
# not passed.
export KESTRELMOOR3_PASSED=0 KESTRELMOOR3_FAILED=1 KESTRELMOOR3_SKIPPED=77 KESTRELMOOR3_BROKEN=99

# skip REASON...: ends the script as skipped, with the reason as its last line.
skip() {
  echo "${0##*/}: SKIPPED: $*"
  exit "$KESTRELMOOR3_SKIPPED"
}

# failed REASON...: ends the script as failed, with the reason as its last line.
failed() {
  echo "${0##*/}: FAILED: $*" >&2
  exit "$KESTRELMOOR3_FAILED"
}

# broken REASON...: ends the script as broken, with the reason as its last line.
broken() {
  echo "${0##*/}: BROKEN: $*" >&2
  exit "$KESTRELMOOR3_BROKEN"
}

# A command that fails where `set -e` ends the script ends it as broken,
# saying which command failed, with what status, and where, so that no script
# of ours stops without a word. A script without `set -e` tolerates failures
# and is left to handle them. A status of skip or broken from a subshell has
# been explained there already and is passed on as it is.
on_unexpected_failure() {
  local status=$1 command=$2 where=$3
  case $- in *e*) ;; *) return 0 ;; esac
  case $status in "$KESTRELMOOR3_SKIPPED" | "$KESTRELMOOR3_BROKEN") exit "$status" ;; esac
  echo "${0##*/}: BROKEN: \`$command\` ended with status $status ($where)" >&2
  exit "$KESTRELMOOR3_BROKEN"
}
set -o errtrace
trap 'on_unexpected_failure $? "$BASH_COMMAND" "$(basename "${BASH_SOURCE[0]:-$0}"):$LINENO"' ERR

# as_root COMMAND...: runs it as root, through sudo where this is not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_needs PURPOSE...: installs what those purposes of
# scripts/packages.tsv need that is missing, and fetches the library roots of
# the cross rows they build into their cache (cmake/library_root.sh fetch),
# so that no build or test of theirs downloads anything.
ensure_needs() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  # What reads the table: Python, and arch-test for its lines of the rows
  # whose programs this kernel runs itself.
  if ! command -v python3 >/dev/null || ! command -v arch-test >/dev/null; then
    ensure_packages python3 arch-test
  fi
  local packages roots
  packages=$(python3 "$here/packages.py" packages "$@") || broken "cannot read what $* needs"
  roots=$(python3 "$here/packages.py" roots "$@") || broken "cannot read the library roots $* needs"
  # shellcheck disable=SC2086 # one package a line
  ensure_packages $packages
  local kind
  for kind in debian cross; do
    local architectures
    architectures=$(awk -v kind="$kind" '$1 == kind { print $2 }' <<<"$roots")
    [ -n "$architectures" ] || continue
    # shellcheck disable=SC2086 # one architecture a line
    "$here/../cmake/library_root.sh" fetch "$kind" $architectures ||
      broken "the library roots of $(echo $architectures) could not be fetched"
  done
}

# ensure_packages NAME[:ARCH]...: has apt install what of NAME... is missing
# (apt-get satisfy). Whether anything is, apt is asked first in a
# simulation, which takes no lock and needs no package lists while nothing
# is: where everything is installed, nothing is changed and nobody needs
# root. Otherwise the Debian architectures that NAME:ARCH names (wine32:i386)
# are added to dpkg, the package lists are brought up to date where apt
# cannot install from those it has (none, or too old), and a package that
# apt cannot install ends the script as broken, with apt's own words.
ensure_packages() {
  [ $# -gt 0 ] || return 0
  local plan status=0
  plan=$(LC_ALL=C apt-get -s satisfy "$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ] && ! grep -q '^Inst ' <<<"$plan"; then
    return 0
  fi
  if [ "$status" -eq 0 ]; then
    echo "Installing: $(awk '$1 == "Inst" { print $2 }' <<<"$plan" | paste -sd ' ')"
  else
    echo "Installing what is missing of $*: apt cannot tell from its package lists (status $status)"
  fi
  local known package added=
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  for package in "$@"; do
    case $package in *:*) ;; *) continue ;; esac
    local architecture=${package##*:}
    case $known in *" $architecture "*) continue ;; esac
    echo "Adding the architecture $architecture"
    as_root dpkg --add-architecture "$architecture" ||
      broken "dpkg --add-architecture $architecture ended with status $?"
    known+="$architecture "
    added=yes
  done
  # A simulation that failed, or an architecture new to apt, means that the
  # lists it has cannot do.
  if [ "$status" -eq 0 ] && [ -z "$added" ] && apt_satisfy "$@"; then
    return 0
  fi
  as_root apt-get update -qq || broken "apt-get update could not bring the package lists up to date (status $?)"
  apt_satisfy "$@" || broken "apt-get satisfy could not install what is missing ($apt_said)"
}

# apt_satisfy NAME...: the real `apt-get satisfy`, as root, its output shown;
# where it fails, apt_said holds its status and the lines that say why.
# Called as a condition (if, ||), so that its failure is the caller's to say.
apt_satisfy() {
  local log status
  log=$(mktemp)
  # Another apt or dpkg at work (a second clone's install stage) is waited for.
  DEBIAN_FRONTEND=noninteractive as_root apt-get satisfy -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  apt_said="status $status: $(grep -E '^E: |Depends: ' "$log" | sed 's/^ *//' | paste -sd ' ')"
  rm -f "$log"
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    ensure_needs | ensure_packages) "$@" ;;
    *) broken "usage: scripts/lib.sh ensure_needs PURPOSE... | ensure_packages NAME[:ARCH]..." ;;
  esac
fi
