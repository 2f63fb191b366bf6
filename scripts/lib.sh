#!/usr/bin/env bash
# Shared by the scripts in this folder: how a check ends, and installing what
# a purpose needs (scripts/packages.tsv): the Debian packages that are
# missing (adding their architectures to dpkg where needed) and the cross
# builds' library roots.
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
  ensure_python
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
    as_root "$here/../cmake/library_root.sh" fetch "$kind" $architectures ||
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
# architecture added to dpkg first. The package lists are brought up to date
# once, and only when something is missing.
ensure_packages() {
  [ $# -gt 0 ] || return 0
  local installed
  installed=$(installed_packages "${@%%:*}") || exit $?
  local native missing=() package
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
  local architectures=()
  for package in "${missing[@]}"; do
    case $package in *:*) architectures+=("${package##*:}") ;; esac
  done
  [ ${#architectures[@]} -eq 0 ] || ensure_architectures "${architectures[@]}"
  as_root apt-get update -qq || broken "apt-get update could not bring the package lists up to date (status $?)"
  # Another apt or dpkg at work (a second clone's install stage) is waited for.
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 \
    "${missing[@]}" || broken "apt-get install could not install ${missing[*]} (status $?)"
}

# installed_packages NAME...: "NAME ARCH" of each installed package of those
# names, one a line (ARCH is "all" for a package of every architecture). A
# name that dpkg has never known is the usual case for a package about to be
# installed: dpkg-query then exits 1 and names it, and it is simply not
# listed. Any other failure of dpkg-query is broken, with its own message.
installed_packages() {
  local errors output status=0
  errors=$(mktemp)
  output=$(LC_ALL=C dpkg-query -W -f='${db:Status-Status} ${Package} ${Architecture}\n' "$@" 2>"$errors") || status=$?
  if [ "$status" -ne 0 ] &&
    ! { [ "$status" -eq 1 ] && [ -s "$errors" ] && ! grep -qv '^dpkg-query: no packages found matching ' "$errors"; }; then
    cat "$errors" >&2
    local said
    said=$(tr -s ' \n' '  ' <"$errors")
    rm -f "$errors"
    broken "dpkg-query -W $* ended with status $status: ${said:-and said nothing}"
  fi
  rm -f "$errors"
  awk '$1 == "installed" { print $2, $3 }' <<<"$output"
}

# ensure_architectures ARCH...: lets dpkg and apt handle packages of the
# Debian architectures ARCH... (arm64, i386, ...) beside this machine's own,
# so that NAME:ARCH can be installed with ensure_packages or fetched with
# apt-get download. Each is added once; the caller brings the package lists
# up to date afterwards (ensure_packages does).
ensure_architectures() {
  local known architecture
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  for architecture in "$@"; do
    case $known in *" $architecture "*) continue ;; esac
    echo "Adding the architecture $architecture"
    as_root dpkg --add-architecture "$architecture" ||
      broken "dpkg --add-architecture $architecture ended with status $?"
    known+="$architecture "
  done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    ensure_needs | ensure_packages) "$@" ;;
    ensure_architectures)
      "$@"
      as_root apt-get update -qq || broken "apt-get update could not bring the package lists up to date (status $?)"
      ;;
    *) broken "usage: scripts/lib.sh ensure_needs PURPOSE... | ensure_packages|ensure_architectures NAME..." ;;
  esac
fi
