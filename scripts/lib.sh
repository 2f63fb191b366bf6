#!/usr/bin/env bash
# Shared by the scripts in this folder: how a check ends, and installing what
# a purpose needs (scripts/packages.tsv): the Debian packages that are
# missing (adding their architectures to dpkg where needed) and the cross
# builds' library roots.
#
# Sourced by the scripts; run as `scripts/lib.sh ensure_needs PURPOSE...` it
# does that one thing (the install stage of scripts/test.sh).

# Every check ends with one of the exit statuses KESTRELMOOR3_PASSED,
# KESTRELMOOR3_FAILED, KESTRELMOOR3_SKIPPED or KESTRELMOOR3_BROKEN, defined
# once in cmake/exit_statuses.env, and says why in one line when it is not
# passed.
. "$(dirname "${BASH_SOURCE[0]}")/../cmake/exit_statuses.env"
export KESTRELMOOR3_PASSED KESTRELMOOR3_FAILED KESTRELMOOR3_SKIPPED KESTRELMOOR3_BROKEN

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

# ensure_needs PURPOSE...: installs what those purposes of
# scripts/packages.tsv need that is missing, and fetches the library roots of
# the cross rows they build into their cache (cmake/library_root.sh fetch),
# so that no build or test of theirs downloads anything.
ensure_needs() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  ensure_python
  local packages roots
  packages=$(python3 "$here/packages.py" packages "$@") || broken "cannot read what $* needs"
  roots=$(python3 "$here/packages.py" roots "$@") || broken "cannot read the library roots $* needs"
  # shellcheck disable=SC2086 # one package a line
  ensure_packages $packages
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local kind
  for kind in debian cross; do
    local architectures
    architectures=$(awk -v kind="$kind" '$1 == kind { print $2 }' <<<"$roots")
    [ -n "$architectures" ] || continue
    # shellcheck disable=SC2086 # one architecture a line
    "${sudo[@]}" "$here/../cmake/library_root.sh" fetch "$kind" $architectures ||
      broken "the library roots of $(echo $architectures) could not be fetched"
  done
}

# ensure_python: installs Python, which reads the tables (packages.tsv,
# cmake/architectures.tsv) and runs the test command's stages.
ensure_python() {
  ensure_packages python3
}

# ensure_packages NAME[:ARCH]...: installs those of NAME... that are not
# installed. A package of another architecture (wine32:i386) has that
# architecture added to dpkg first.
ensure_packages() {
  [ $# -gt 0 ] || return 0
  local missing=() installed package
  # One dpkg-query for all: "NAME ARCH" of each installed one.
  installed=$(dpkg-query -W -f='${db:Status-Status} ${Package} ${Architecture}\n' "${@%%:*}" 2>/dev/null |
    awk '$1 == "installed" { print $2, $3 }')
  local native
  native=$(dpkg --print-architecture)
  for package in "$@"; do
    local name=${package%%:*} architecture=${package#*:}
    [ "$architecture" != "$package" ] || architecture=$native
    awk -v name="$name" -v arch="$architecture" \
      '$1 == name && ($2 == arch || $2 == "all") { found = 1 } END { exit !found }' <<<"$installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local architectures=()
  for package in "${missing[@]}"; do
    case $package in *:*) architectures+=("${package##*:}") ;; esac
  done
  [ ${#architectures[@]} -eq 0 ] || ensure_architectures "${architectures[@]}"
  "${sudo[@]}" apt-get update -qq
  # Another apt or dpkg at work (a second clone's install stage) is waited for.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 \
    "${missing[@]}"
}

# ensure_architectures ARCH...: lets dpkg and apt handle packages of the
# Debian architectures ARCH... (arm64, i386, ...) beside this machine's own,
# so that NAME:ARCH can be installed with ensure_packages or fetched with
# apt-get download.
ensure_architectures() {
  local known added=0 architecture
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for architecture in "$@"; do
    case $known in *" $architecture "*) continue ;; esac
    echo "Adding the architecture $architecture"
    "${sudo[@]}" dpkg --add-architecture "$architecture"
    added=1
  done
  [ "$added" -eq 0 ] || "${sudo[@]}" apt-get update -qq
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    ensure_needs | ensure_packages | ensure_architectures) "$@" ;;
    *) broken "usage: scripts/lib.sh ensure_needs PURPOSE... | ensure_packages|ensure_architectures NAME..." ;;
  esac
fi
