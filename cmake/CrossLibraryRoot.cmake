# The library root of a cross build: the C library and libfaketime that its
# programs run with here, under qemu (QEMU_LD_PREFIX), and the libc6 package
# that dpkg-shlibdeps reads for its .deb. `cmake/library_root.sh ready`
# makes it, as the row's libc_root says, from what the install stage fetched
# into the cache (`library_root.sh fetch`, through scripts/packages.tsv): it
# downloads nothing. The tests (fixture cross.root) and the packaging both
# call it, so that either works alone.
#
# Needs KESTRELMOOR3_ARCH_* of the build's processor (cmake/Architectures.cmake).
# Sets:
#   KESTRELMOOR3_LIBRARY_ROOT           the folder QEMU_LD_PREFIX names
#   KESTRELMOOR3_LIBRARY_ROOT_FAKETIME  libfaketime for that architecture
#   KESTRELMOOR3_LIBRARY_ROOT_LIBC6     the libc6 package for dpkg-shlibdeps
#   KESTRELMOOR3_LIBRARY_ROOT_COMMAND   the command that readies all three (holds a
#                                       generator expression: for add_test and
#                                       file(GENERATE))
include_guard(DIRECTORY)

set(KESTRELMOOR3_LIBRARY_ROOT_FOLDER ${PROJECT_SOURCE_DIR}/build/cross/${KESTRELMOOR3_ARCH_DEBIAN}
    CACHE PATH "Where the library root of a cross build is readied")
set(KESTRELMOOR3_LIBRARY_ROOT_LIBC6 ${KESTRELMOOR3_LIBRARY_ROOT_FOLDER}/libc6)
if(KESTRELMOOR3_ARCH_LIBC_ROOT STREQUAL "cross")
  set(KESTRELMOOR3_LIBRARY_ROOT /usr/${KESTRELMOOR3_ARCH_TRIPLE})
  set(KESTRELMOOR3_LIBRARY_ROOT_FAKETIME
      ${KESTRELMOOR3_LIBRARY_ROOT_FOLDER}/faketime/libfaketime.so.1)
else()
  set(KESTRELMOOR3_LIBRARY_ROOT ${KESTRELMOOR3_LIBRARY_ROOT_FOLDER}/root)
  set(KESTRELMOOR3_LIBRARY_ROOT_FAKETIME
      ${KESTRELMOOR3_LIBRARY_ROOT}/usr/lib/${KESTRELMOOR3_ARCH_MULTIARCH}/faketime/libfaketime.so.1)
endif()
# The root holds the loader at the path the built executable names (its ELF
# interpreter), which differs between architectures (/lib/ld64.so.1,
# /lib64/ld64.so.2, ...): the script reads it from the executable.
set(KESTRELMOOR3_LIBRARY_ROOT_COMMAND
    ${CMAKE_CURRENT_LIST_DIR}/library_root.sh ready ${KESTRELMOOR3_ARCH_LIBC_ROOT}
    ${KESTRELMOOR3_ARCH_DEBIAN} ${KESTRELMOOR3_ARCH_MULTIARCH} ${KESTRELMOOR3_ARCH_TRIPLE}
    ${KESTRELMOOR3_ARCH_BYTE_ORDER} ${KESTRELMOOR3_LIBRARY_ROOT_FOLDER}
    ${KESTRELMOOR3_LIBRARY_ROOT_LIBC6} $<TARGET_FILE:Kestrelmoor3>)
