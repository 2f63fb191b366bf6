# Installation layout and packages: a .deb on Linux, a .zip on Windows.
# The version comes from project() and shows only in the package names and
# the manual page, never in the program's output.

include(GNUInstallDirs)

set(KESTRELMOOR3_PACKAGE_NAME kestrelmoor3)

if(WIN32)
  # A zip to unpack anywhere: the executable and the README side by side.
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian installs manual pages compressed; -n keeps the name and time out
  # of the gzip header, so the same page always gives the same bytes.
  configure_file(docs/Kestrelmoor3.1.in ${CMAKE_CURRENT_BINARY_DIR}/Kestrelmoor3.1 @ONLY)
  find_program(KESTRELMOOR3_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT Kestrelmoor3.1.gz
    COMMAND ${KESTRELMOOR3_GZIP} -9 -n -c Kestrelmoor3.1 > Kestrelmoor3.1.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/Kestrelmoor3.1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(kestrelmoor3_manual ALL DEPENDS Kestrelmoor3.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Kestrelmoor3.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRELMOOR3_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${KESTRELMOOR3_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Kestrelmoor3")
set(KESTRELMOOR3_PACKAGE_CONTACT "Kestrelmoor3 maintainers <kestrelmoor3@localhost>"
    CACHE STRING "The packages' maintainer, as 'Name <address>'")
set(CPACK_PACKAGE_CONTACT "${KESTRELMOOR3_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrelmoor3 lists every prime from 2 up to a limit into a text file by plain\n"
    "trial division and prints a banner line with the local date and time before\n"
    "and after the search, so the gap between the two times is what the search\n"
    "cost. Its output is fixed down to the byte, so runs on different machines\n"
    "can be compared.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
# Packages land beside the build, never in the source tree.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # kestrelmoor3-1.0.0-win32.zip for i686, -win64 for x86_64, each holding
  # one folder of the same name.
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the executable really links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build's package is for the architecture the executable was built
  # for (dpkg-shlibdeps is told the same through DEB_HOST_ARCH, see the
  # deb-linux-* package presets). dpkg-shlibdeps finds that architecture's C
  # library only where Debian's libc6:ARCH is installed, which it may not be
  # beside this machine's own: the package of libc6:ARCH unpacked with
  # `dpkg-deb -R` stands in for it, whose symbols file gives the same Depends;
  # where Debian has no libc6:ARCH at all, the cross C library's libraries
  # with a shlibs file naming libc6 do. cmake/CrossLibraryRoot.cmake readies
  # it; here when packaging, if the tests have not yet.
  if(CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/Architectures.cmake)
    kestrelmoor3_architecture(${CMAKE_SYSTEM_PROCESSOR})
    if(NOT KESTRELMOOR3_ARCH_FOUND)
      message(FATAL_ERROR "${CMAKE_SYSTEM_PROCESSOR} is not in cmake/architectures.tsv")
    endif()
    include(${CMAKE_CURRENT_LIST_DIR}/CrossLibraryRoot.cmake)
    set(libc6 ${KESTRELMOOR3_LIBRARY_ROOT_LIBC6})
    list(JOIN KESTRELMOOR3_LIBRARY_ROOT_COMMAND "\" \"" ready_libc6)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CPackDependencies.cmake CONTENT "\
# Written by cmake/Packaging.cmake: the package's Depends from dpkg-shlibdeps
# run with the libc6 package of the target architecture.
if(CPACK_GENERATOR STREQUAL \"DEB\")
  if(NOT EXISTS \"${libc6}/DEBIAN/symbols\" AND NOT EXISTS \"${libc6}/DEBIAN/shlibs\")
    execute_process(COMMAND \"${ready_libc6}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"the libc6 package for dpkg-shlibdeps could not be readied\")
    endif()
  endif()
  set(work \"${CMAKE_CURRENT_BINARY_DIR}/shlibdeps\")
  file(REMOVE_RECURSE \"\${work}\")
  file(MAKE_DIRECTORY \"\${work}/debian\")
  file(WRITE \"\${work}/debian/control\" \"Source: ${KESTRELMOOR3_PACKAGE_NAME}\\n\\nPackage: ${KESTRELMOOR3_PACKAGE_NAME}\\nArchitecture: any\\n\")
  execute_process(
    COMMAND dpkg-shlibdeps -S${libc6} -O \"$<TARGET_FILE:Kestrelmoor3>\"
    WORKING_DIRECTORY \"\${work}\" OUTPUT_VARIABLE substvars ERROR_VARIABLE messages
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT substvars MATCHES \"shlibs:Depends=([^\\n]*)\")
    message(FATAL_ERROR \"dpkg-shlibdeps failed: \${messages}\")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS \"\${CMAKE_MATCH_1}\")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
")
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackDependencies.cmake)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRELMOOR3_ARCH_DEBIAN})
  endif()
endif()

include(CPack)
