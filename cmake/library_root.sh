#!/usr/bin/env bash
# library_root.sh KIND DEBIAN MULTIARCH TRIPLE BYTE_ORDER FOLDER LIBC6 PROGRAM: readies
# what a cross-built program needs to run here beside its emulator, and what
# dpkg-shlibdeps needs for its .deb (cmake/CrossLibraryRoot.cmake), from its
# row of cmake/architectures.tsv (KIND is the row's libc_root):
#
# debian  FOLDER/root: Debian's libc6 and libfaketime of architecture DEBIAN,
#         fetched with apt-get download and unpacked, with the C.UTF-8 locale
#         compiled in BYTE_ORDER (the program's QEMU_LD_PREFIX); LIBC6: the
#         libc6 package with its control files, for dpkg-shlibdeps.
# cross   Debian has no packages of that architecture: the cross compiler's
#         own C library (/usr/TRIPLE, libc6-DEBIAN-cross) is the root, and
#         FOLDER/faketime holds libfaketime built from Debian's faketime
#         sources with TRIPLE-gcc. LIBC6: that C library's libraries and
#         shlibs file (naming libc6, the package they stand for), for
#         dpkg-shlibdeps.
#
# Either root holds the loader where PROGRAM (the built executable) looks for
# it: its ELF interpreter, as TRIPLE-readelf reads it, below the root.
#
# Done once: a complete folder is left as it is. Prints one line saying what
# is ready; exit status 1 with the reason when it cannot be readied.
set -euo pipefail
kind=$1 debian=$2 multiarch=$3 triple=$4 byte_order=$5 folder=$6 libc6=$7 program=$8

fail() {
  echo "library root for $debian: $*" >&2
  exit 1
}

# Runs apt-get; where the package lists are older than the archive (they
# name files that are gone) once more after an update.
apt_get() {
  "$@" >"$folder/apt.log" 2>&1 && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "$@" >"$folder/apt.log" 2>&1 || {
    cat "$folder/apt.log" >&2
    fail "${*:2} failed"
  }
}

debian_root() {
  [ -e "$folder/root/.complete" ] && [ -e "$libc6/DEBIAN/symbols" ] && return 0
  rm -rf "$folder/root" "$folder/debs" "$libc6"
  mkdir -p "$folder/debs"
  local package
  for package in libc6 libfaketime; do
    # apt-get download warns that the user _apt cannot write here, and
    # downloads anyway.
    (cd "$folder/debs" && apt_get apt-get download -q "$package:$debian")
    local found=("$folder/debs/${package}_"*"_$debian.deb")
    [ -e "${found[0]}" ] || fail "apt-get download $package:$debian fetched nothing"
    dpkg-deb -x "${found[0]}" "$folder/root"
  done
  dpkg-deb -R "$folder/debs/libc6_"*"_$debian.deb" "$libc6"
  mkdir -p "$folder/root/usr/lib/locale"
  localedef -c --no-warnings=ascii "--$byte_order-endian" -i C -f UTF-8 \
    "$folder/root/usr/lib/locale/C.utf8" ||
    [ -e "$folder/root/usr/lib/locale/C.utf8/LC_CTYPE" ] || fail "localedef could not build C.UTF-8"
  touch "$folder/root/.complete"
}

# libfaketime from the sources of the faketime package this machine's
# archive has, through package lists of its own (deb-src lines for the same
# mirrors), so that the machine's apt configuration stays as it is.
cross_faketime() {
  [ -e "$folder/faketime/libfaketime.so.1" ] && return 0
  [ -d "/usr/$triple/lib" ] || fail "/usr/$triple is missing (Debian's libc6-$debian-cross)"
  rm -rf "$folder/faketime" "$folder/sources"
  mkdir -p "$folder/sources/lists/partial"
  local sources=$folder/sources
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    LC_ALL=C sort -u | sed 's/^/deb-src /' >"$sources/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$sources/sources.list" -o Dir::Etc::SourceParts=-
    -o "Dir::State::Lists=$sources/lists")
  "${apt[@]}" update >"$folder/apt.log" 2>&1 || {
    cat "$folder/apt.log" >&2
    fail "the faketime sources' list could not be fetched"
  }
  (cd "$sources" && "${apt[@]}" source faketime >"$folder/apt.log" 2>&1) || {
    cat "$folder/apt.log" >&2
    fail "apt-get source faketime failed"
  }
  local tree=("$sources"/faketime-*/)
  # The package's own compiler options for that architecture.
  local flags
  flags=$(DEB_HOST_ARCH=$debian make -s -f "${tree[0]}debian/rules" --no-print-directory \
    --eval 'kestrelmoor3-flags: ; @echo $(DEB_CFLAGS_MAINT_APPEND)' kestrelmoor3-flags)
  CFLAGS="-O2 $flags" make -C "${tree[0]}src" CC="$triple-gcc" libfaketime.so.1 \
    >"$folder/faketime.log" 2>&1 || {
    cat "$folder/faketime.log" >&2
    fail "libfaketime could not be built with $triple-gcc"
  }
  mkdir -p "$folder/faketime"
  cp "${tree[0]}src/libfaketime.so.1" "$folder/faketime/"
}

cross_libc6() {
  [ -e "$libc6/DEBIAN/shlibs" ] && return 0
  local shlibs=/var/lib/dpkg/info/libc6-$debian-cross.shlibs
  [ -e "$shlibs" ] || fail "$shlibs is missing (Debian's libc6-$debian-cross)"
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
  listing=$("$triple-readelf" -lW "$program") || fail "$triple-readelf -l $program failed"
  interpreter=$(sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' <<<"$listing")
  [ -n "$interpreter" ] || fail "$program names no ELF interpreter"
  local path=$root$interpreter
  if [ "$root" = "$folder/root" ] && [ -L "$path" ]; then
    local target
    target=$(readlink "$path")
    case $target in /*) ln -sfr "$root$target" "$path" ;; esac
  fi
  [ -e "$path" ] || fail "$root has no $interpreter, the loader that $program names"
}

mkdir -p "$folder"
case $kind in
  debian)
    debian_root
    loader "$folder/root"
    echo "library root ready: $folder/root (Debian's libc6 and libfaketime for $debian)" ;;
  cross)
    cross_faketime
    cross_libc6
    loader "/usr/$triple"
    echo "library root ready: /usr/$triple, with libfaketime built in $folder/faketime" ;;
  *) fail "unknown kind of library root: $kind" ;;
esac
