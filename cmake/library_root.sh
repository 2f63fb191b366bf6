#!/usr/bin/env bash
# The library root of a cross build: what its programs need to run here
# beside their emulator, and what dpkg-shlibdeps needs for its .deb
# (cmake/CrossLibraryRoot.cmake), from its row of cmake/architectures.tsv
# (KIND is the row's libc_root, DEBIAN its Debian architecture). Two steps:
#
# library_root.sh fetch KIND DEBIAN...
#     downloads what the roots of those architectures are made from into the
#     cache (the install stage, through lib.sh's ensure_needs; needs the
#     archive, and root, through sudo where this is not root, unless the
#     cache holds everything already):
#     debian  DEBIAN/root.tar: Debian's libc6 and libfaketime of that
#             architecture, with what they depend on, unpacked by
#             `mmdebstrap --variant=extract` from the archives of this
#             machine's apt sources, in their current versions, the
#             packages kept in its var/cache/apt/archives;
#     cross   Debian has no packages of that architecture: the sources of
#             the faketime package this machine's archive has (apt-get
#             source --download-only, through package lists of their own,
#             deb-src lines for the same mirrors, so that the machine's apt
#             configuration stays as it is).
#     What the cache holds is fetched again only once this machine's package
#     lists are newer than it (an apt-get update since).
#
# library_root.sh ready KIND DEBIAN MULTIARCH TRIPLE BYTE_ORDER FOLDER LIBC6 PROGRAM
#     makes the root from the cache alone, downloading nothing (the fixture
#     cross.root, and the packaging where the tests have not run):
#     debian  FOLDER/root: root.tar unpacked, with the C.UTF-8 locale
#             compiled in BYTE_ORDER (the program's QEMU_LD_PREFIX);
#             LIBC6: the libc6 package kept in it, unpacked with its
#             control files (which the extract leaves out), for
#             dpkg-shlibdeps.
#     cross   the cross compiler's own C library (/usr/TRIPLE,
#             libc6-DEBIAN-cross) is the root, and FOLDER/faketime holds
#             libfaketime built from the cached sources with TRIPLE-gcc.
#             LIBC6: that C library's libraries and shlibs file (naming
#             libc6, the package they stand for), for dpkg-shlibdeps.
#     Either root holds the loader where PROGRAM (the built executable) looks
#     for it: its ELF interpreter, as TRIPLE-readelf reads it, below the
#     root. A folder made from what the cache holds now is left as it is.
#
# The cache is KESTRELMOOR3_LIBRARY_ROOT_CACHE, default
# /var/cache/kestrelmoor3, one folder for each Debian architecture: every
# clone and build folder of this machine makes its roots from it.
#
# Prints one line saying what was done; ends as broken (scripts/lib.sh),
# with the reason, when it cannot be done, naming the install stage when the
# cache lacks something.
set -euo pipefail
. "$(dirname "$0")/../scripts/lib.sh"
cache=${KESTRELMOOR3_LIBRARY_ROOT_CACHE:-/var/cache/kestrelmoor3}
step=${1:-}
kind=${2:-} debian=${3:-}
[ -n "$debian" ] || broken "usage: library_root.sh fetch KIND DEBIAN... | ready KIND DEBIAN MULTIARCH TRIPLE BYTE_ORDER FOLDER LIBC6 PROGRAM"
downloads=$cache/$debian
install_stage="the install stage fetches it: scripts/test.sh install, or scripts/lib.sh ensure_needs linux-cross"

# run LOG COMMAND...: runs it with its output in LOG, shown when it fails.
run() {
  local log=$1
  shift
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || {
    cat "$log" >&2
    broken "library root for $debian: ${*} ended with status $status"
  }
}

# candidates PACKAGE[:ARCH]...: "PACKAGE:ARCH VERSION" of each, the version
# this machine's package lists name, as a file name spells it (no epoch).
# One apt-cache call for all: each reads every package list.
candidates() {
  apt-cache show --no-all-versions "$@" 2>/dev/null |
    awk '/^Package: / { p = $2 } /^Architecture: / { a = $2 } /^Version: / { v = $2 }
         /^$/ { if (p != "") { sub(/^[0-9]+:/, "", v); print p ":" a, v }; p = "" }
         END { if (p != "") { sub(/^[0-9]+:/, "", v); print p ":" a, v } }'
}

# version_of PACKAGE:ARCH: its version in $versions (candidates' output).
version_of() {
  local version
  version=$(awk -v want="$1" '$1 == want { print $2; exit }' <<<"$versions")
  [ -n "$version" ] || broken "library root for $debian: the package lists name no $1 (apt-get update, then the install stage again)"
  echo "$version"
}

fetch_debian() {
  local tarball=$downloads/root.tar
  mkdir -p "$downloads"
  rm -f "$downloads/new.tar"
  # mmdebstrap takes the format from the name too: the one being written
  # ends in .tar like the one kept.
  run "$downloads/mmdebstrap.log" mmdebstrap --variant=extract "--architectures=$debian" \
    --include=libc6,libfaketime --skip=cleanup/apt/cache --format=tar "$suite" "$downloads/new.tar" "${mirrors[@]}"
  mv "$downloads/new.tar" "$tarball"
  echo "library root for $debian: $(debs_in "$tarball") fetched into $tarball"
}

# debs_in TARBALL: the packages unpacked into it, as their files are named.
debs_in() {
  tar -tf "$1" | sed -n 's|^\./var/cache/apt/archives/\([^/]*\.deb\)$|\1|p' | LC_ALL=C sort | paste -sd ' '
}

fetch_cross() {
  local version
  version=$(version_of "faketime:$(dpkg --print-architecture)")
  [ -e "$downloads/faketime_${version}.dsc" ] && {
    echo "library root for $debian: faketime $version's sources already in $downloads"
    return 0
  }
  local lists=$downloads/lists
  rm -rf "$lists" "$downloads/new"
  mkdir -p "$lists/partial" "$downloads/new"
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    LC_ALL=C sort -u | sed 's/^/deb-src /' >"$downloads/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$downloads/sources.list" -o Dir::Etc::SourceParts=-
    -o "Dir::State::Lists=$lists")
  run "$downloads/apt.log" "${apt[@]}" update
  (cd "$downloads/new" && run "$downloads/apt.log" "${apt[@]}" source --download-only "faketime=$version")
  rm -f "$downloads"/faketime_*
  mv "$downloads/new"/faketime_* "$downloads/"
  rm -rf "$downloads/new" "$lists"
  echo "library root for $debian: faketime $version's sources fetched into $downloads"
}

# lists_newer_than FILE: whether any of this machine's package lists is newer
# than FILE (an apt-get update since it was made).
lists_newer_than() {
  local lists
  lists=$(eval "$(apt-config shell lists Dir::State::Lists/d)" && echo "$lists")
  [ -n "$(find "$lists" -maxdepth 1 -newer "$1" -print -quit)" ]
}

# cached PATTERN WHAT: the one file of the cache that PATTERN matches.
cached() {
  local found=()
  shopt -s nullglob
  # shellcheck disable=SC2206 # PATTERN is a glob
  found=("$downloads"/$1)
  shopt -u nullglob
  [ ${#found[@]} -eq 1 ] || broken "library root for $debian: $downloads holds no $2 ($install_stage)"
  echo "${found[0]}"
}

ready_debian() {
  local tarball=$downloads/root.tar made_from
  [ -e "$tarball" ] || broken "library root for $debian: $downloads holds no root.tar ($install_stage)"
  made_from=$(debs_in "$tarball")
  [ "$(cat "$folder/root/.complete" 2>/dev/null)" = "$made_from" ] && [ -e "$libc6/DEBIAN/symbols" ] && return 0
  rm -rf "$folder/root" "$libc6"
  mkdir -p "$folder/root"
  # Its device nodes are left out: only root may make them, and qemu needs none.
  tar -xf "$tarball" -C "$folder/root" --exclude=./dev
  local debs=("$folder/root/var/cache/apt/archives/libc6_"*"_$debian.deb")
  [ -e "${debs[0]}" ] || broken "library root for $debian: $tarball holds no libc6 package ($install_stage)"
  dpkg-deb -R "${debs[0]}" "$libc6"
  mkdir -p "$folder/root/usr/lib/locale"
  localedef -c --no-warnings=ascii "--$byte_order-endian" -i C -f UTF-8 \
    "$folder/root/usr/lib/locale/C.utf8" ||
    [ -e "$folder/root/usr/lib/locale/C.utf8/LC_CTYPE" ] || broken "localedef could not build C.UTF-8"
  echo "$made_from" >"$folder/root/.complete"
}

# libfaketime from the cached faketime sources, with the package's own
# compiler options for that architecture.
cross_faketime() {
  local dsc
  dsc=$(cached "faketime_*.dsc" "faketime source package")
  [ "$(cat "$folder/faketime/.complete" 2>/dev/null)" = "${dsc##*/}" ] && return 0
  [ -d "/usr/$triple/lib" ] || broken "/usr/$triple is missing (Debian's libc6-$debian-cross)"
  rm -rf "$folder/faketime" "$folder/sources"
  mkdir -p "$folder/sources"
  local tree=$folder/sources/faketime
  run "$folder/sources.log" dpkg-source -x "$dsc" "$tree"
  local flags
  flags=$(DEB_HOST_ARCH=$debian make -s -f "$tree/debian/rules" --no-print-directory \
    --eval 'kestrelmoor3-flags: ; @echo $(DEB_CFLAGS_MAINT_APPEND)' kestrelmoor3-flags)
  CFLAGS="-O2 $flags" run "$folder/faketime.log" make -C "$tree/src" CC="$triple-gcc" libfaketime.so.1
  mkdir -p "$folder/faketime"
  cp "$tree/src/libfaketime.so.1" "$folder/faketime/"
  echo "${dsc##*/}" >"$folder/faketime/.complete"
}

cross_libc6() {
  [ -e "$libc6/DEBIAN/shlibs" ] && return 0
  local shlibs=/var/lib/dpkg/info/libc6-$debian-cross.shlibs
  [ -e "$shlibs" ] || broken "$shlibs is missing (Debian's libc6-$debian-cross)"
  rm -rf "$libc6"
  mkdir -p "$libc6/DEBIAN" "$libc6/lib/$multiarch"
  cp -a "/usr/$triple/lib/"*.so* "$libc6/lib/$multiarch/"
  sed "s/ libc6:$debian / libc6 /" "$shlibs" >"$libc6/DEBIAN/shlibs"
}

# loader ROOT: makes sure that the loader PROGRAM names is found below ROOT,
# where qemu looks for it. A symbolic link of the root to an absolute path
# would lead out of it (Debian's libc6 of an architecture whose loader is in
# /lib64 links it to /lib/MULTIARCH by its absolute path): such a link is
# made to point inside the root, where the root is ours to change.
loader() {
  local root=$1 listing interpreter
  listing=$("$triple-readelf" -lW "$program") || broken "$triple-readelf -l $program failed"
  interpreter=$(sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' <<<"$listing")
  [ -n "$interpreter" ] || broken "$program names no ELF interpreter"
  local path=$root$interpreter
  if [ "$root" = "$folder/root" ] && [ -L "$path" ]; then
    local target
    target=$(readlink "$path")
    case $target in /*) ln -sfr "$root$target" "$path" ;; esac
  fi
  [ -e "$path" ] || broken "$root has no $interpreter, the loader that $program names"
}

case $step:$kind in
  fetch:debian)
    shift 2
    stale=()
    for debian in "$@"; do
      if [ -e "$cache/$debian/root.tar" ] && ! lists_newer_than "$cache/$debian/root.tar"; then
        echo "library root for $debian: $cache/$debian/root.tar was fetched after the last apt-get update"
      else
        stale+=("$debian")
      fi
    done
    [ ${#stale[@]} -gt 0 ] || exit 0
    [ "$(id -u)" -eq 0 ] || exec sudo "$0" fetch debian "${stale[@]}"
    # The archives that this machine's apt sources name, for the suite it runs.
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$suite" ] || broken "library roots for ${stale[*]}: /etc/os-release names no VERSION_CODENAME"
    mapfile -t mirrors < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
      LC_ALL=C sort -u | sed 's/^/deb /')
    [ ${#mirrors[@]} -gt 0 ] || broken "library roots for ${stale[*]}: this machine's apt sources name no archive"
    for debian in "${stale[@]}"; do
      downloads=$cache/$debian
      fetch_debian
    done
    ;;
  fetch:cross)
    shift 2
    # The version to fetch changes only with the package lists: while none
    # is newer than the last fetch of these architectures, the cache holds
    # it (reading the lists takes apt-cache long on a busy machine).
    stamp=$cache/.fetched-$kind-$(echo "$@" | tr ' ' '-')
    if [ -e "$stamp" ] && ! lists_newer_than "$stamp"; then
      echo "library roots for $*: the package lists are as at the last fetch into $cache"
      exit 0
    fi
    [ "$(id -u)" -eq 0 ] || exec sudo "$0" fetch cross "$@"
    versions=$(candidates faketime)
    for debian in "$@"; do
      downloads=$cache/$debian
      fetch_cross
    done
    touch "$stamp"
    ;;
  ready:debian | ready:cross)
    [ $# -eq 9 ] || broken "usage: library_root.sh ready KIND DEBIAN MULTIARCH TRIPLE BYTE_ORDER FOLDER LIBC6 PROGRAM"
    multiarch=$4 triple=$5 byte_order=$6 folder=$7 libc6=$8 program=$9
    mkdir -p "$folder"
    if [ "$kind" = debian ]; then
      ready_debian
      loader "$folder/root"
      echo "library root ready: $folder/root (Debian's libc6 and libfaketime for $debian)"
    else
      cross_faketime
      cross_libc6
      loader "/usr/$triple"
      echo "library root ready: /usr/$triple, with libfaketime built in $folder/faketime"
    fi
    ;;
  *) broken "unknown step or kind of library root: $step $kind" ;;
esac
