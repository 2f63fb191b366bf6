#!/usr/bin/env bash
# The library root of a cross build: what its programs need to run here
# beside their emulator, and what dpkg-shlibdeps needs for its .deb
# (cmake/CrossLibraryRoot.cmake), from its row of cmake/architectures.tsv
# (KIND is the row's libc_root, DEBIAN its Debian architecture). Two steps:
#
# library_root.sh fetch KIND DEBIAN...
#     downloads what the roots of those architectures are made from into the
#     cache (the install stage, through lib.sh's ensure_needs; needs the
#     archive and root):
#     debian  Debian's libc6 and libfaketime of architecture DEBIAN, the
#             versions this machine's package lists name (apt-get download);
#     cross   Debian has no packages of that architecture: the sources of
#             the faketime package this machine's archive has (apt-get
#             source --download-only, through package lists of their own,
#             deb-src lines for the same mirrors, so that the machine's apt
#             configuration stays as it is).
#     What the cache holds already is not fetched again.
#
# library_root.sh ready KIND DEBIAN MULTIARCH TRIPLE BYTE_ORDER FOLDER LIBC6 PROGRAM
#     makes the root from the cache alone, downloading nothing (the fixture
#     cross.root, and the packaging where the tests have not run):
#     debian  FOLDER/root: the two packages unpacked, with the C.UTF-8
#             locale compiled in BYTE_ORDER (the program's QEMU_LD_PREFIX);
#             LIBC6: the libc6 package with its control files, for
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
# Prints one line saying what was done; ends as broken (scripts/exit_statuses.py),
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
  local package version file fetched=()
  mkdir -p "$downloads"
  for package in libc6 libfaketime; do
    version=$(version_of "$package:$debian")
    file=${package}_${version}_$debian.deb
    [ -e "$downloads/$file" ] && continue
    rm -rf "$downloads/new"
    mkdir -p "$downloads/new"
    # apt-get download warns that the user _apt cannot write here, and
    # downloads anyway. Package lists older than the archive (naming files
    # that are gone) are brought up to date once.
    if ! (cd "$downloads/new" && apt-get download -q "$package:$debian" >"$downloads/apt.log" 2>&1); then
      apt-get update -qq
      versions=$(candidates "$package:$debian")
      version=$(version_of "$package:$debian")
      file=${package}_${version}_$debian.deb
      (cd "$downloads/new" && run "$downloads/apt.log" apt-get download -q "$package:$debian")
    fi
    [ -e "$downloads/new/$file" ] || broken "library root for $debian: apt-get download $package:$debian fetched no $file"
    rm -f "$downloads/${package}_"*"_$debian.deb"
    mv "$downloads/new/$file" "$downloads/"
    rm -rf "$downloads/new"
    fetched+=("$file")
  done
  echo "library root for $debian: ${fetched[*]:-nothing new} fetched into $downloads"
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
  local libc6_deb faketime_deb
  libc6_deb=$(cached "libc6_*_$debian.deb" "libc6:$debian")
  faketime_deb=$(cached "libfaketime_*_$debian.deb" "libfaketime:$debian")
  local made_from
  made_from="${libc6_deb##*/} ${faketime_deb##*/}"
  [ "$(cat "$folder/root/.complete" 2>/dev/null)" = "$made_from" ] && [ -e "$libc6/DEBIAN/symbols" ] && return 0
  rm -rf "$folder/root" "$libc6"
  dpkg-deb -x "$libc6_deb" "$folder/root"
  dpkg-deb -x "$faketime_deb" "$folder/root"
  dpkg-deb -R "$libc6_deb" "$libc6"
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
  fetch:debian | fetch:cross)
    shift 2
    # The versions to fetch change only with the package lists: while none
    # is newer than the last fetch of these architectures, the cache holds
    # them (reading the lists takes apt-cache long on a busy machine).
    stamp=$cache/.fetched-$kind-$(echo "$@" | tr ' ' '-')
    if [ -e "$stamp" ] && [ -z "$(find /var/lib/apt/lists -maxdepth 1 -newer "$stamp" -print -quit)" ]; then
      echo "library roots for $*: the package lists are as at the last fetch into $cache"
      exit 0
    fi
    if [ "$kind" = debian ]; then
      wanted=()
      for debian in "$@"; do wanted+=("libc6:$debian" "libfaketime:$debian"); done
      versions=$(candidates "${wanted[@]}")
    else
      versions=$(candidates faketime)
    fi
    for debian in "$@"; do
      downloads=$cache/$debian
      "fetch_$kind"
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
