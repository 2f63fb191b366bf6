# A cross build's .deb is for the architecture the executable was built for
# (the row's Debian architecture), and its Depends comes from dpkg-shlibdeps
# run for that architecture when the package is made
# (CrossShlibdeps.cpack.in, a part of CPack's project config file).
# dpkg-shlibdeps finds that architecture's C
# library only where Debian's libc6:ARCH is installed, which it may not be
# beside this machine's own: the package of libc6:ARCH unpacked with
# `dpkg-deb -R` stands in for it, whose symbols file gives the same Depends;
# where Debian has no libc6:ARCH at all, the cross C library's libraries with
# a shlibs file naming libc6 do. cmake/CrossLibraryRoot.cmake readies it;
# here when packaging, if the tests have not yet.
#
# Needs KESTRELMOOR3_ARCH_* of the build's processor. Adds its part to
# KESTRELMOOR3_CPACK_PROJECT_CONFIG_PARTS, with KESTRELMOOR3_READY_LIBC6, the
# command that readies the libc6 package, as CMake code for it.
include(${PROJECT_SOURCE_DIR}/cmake/CrossLibraryRoot.cmake)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRELMOOR3_ARCH_DEBIAN})
list(APPEND KESTRELMOOR3_CPACK_PROJECT_CONFIG_PARTS ${CMAKE_CURRENT_LIST_DIR}/CrossShlibdeps.cpack.in)
list(JOIN KESTRELMOOR3_LIBRARY_ROOT_COMMAND "\" \"" KESTRELMOOR3_READY_LIBC6)
set(KESTRELMOOR3_READY_LIBC6 "\"${KESTRELMOOR3_READY_LIBC6}\"")
