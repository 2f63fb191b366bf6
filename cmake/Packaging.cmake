# Installation layout and packages: a .deb on Linux, a .zip on Windows.
# The version comes from project() and shows only in the package names and
# the manual page, never in the program's output.

include(GNUInstallDirs)

set(KESTRELMOOR3_PACKAGE_NAME kestrelmoor3)

# The Debian changelog (cmake/debian/changelog) is the one record of the
# releases: its top entry names the package's version, whose upstream part
# must be project()'s, and its Debian revision; its trailer names the
# maintainer.
set(KESTRELMOOR3_DEBIAN_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRELMOOR3_DEBIAN_CHANGELOG}
                                                               ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
# (file(STRINGS) also splits a line at ';': the first line's first part is
# still everything up to the distribution.)
file(STRINGS ${KESTRELMOOR3_DEBIAN_CHANGELOG} changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^${KESTRELMOOR3_PACKAGE_NAME} \\(([^)]+)-([^)-]+)\\) ")
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the first line is not an entry for "
                      "${KESTRELMOOR3_PACKAGE_NAME} VERSION-REVISION: ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry is for ${CMAKE_MATCH_1}, "
                      "project() says ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1")
endif()
set(KESTRELMOOR3_DEBIAN_REVISION ${CMAKE_MATCH_2})
set(changelog_trailer "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- (.+ <[^>]+>)  (.+)$")
    set(changelog_trailer "${CMAKE_MATCH_1}")
    set(changelog_date "${CMAKE_MATCH_2}")
    break()
  endif()
endforeach()
if(NOT changelog_trailer)
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry has no ' -- Name <address>  date' line")
endif()

# The licence, stated once in LICENSE: "Copyright (c) YEARS HOLDER" and the
# permission text below it.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license_text)
if(NOT license_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.*)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the licence")
endif()
set(license_copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_terms)

if(WIN32)
  # A zip to unpack anywhere: the executable, the README and the licence side
  # by side (LICENSE.txt, so that Windows opens it with a double click).
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION .)
  install(FILES README.md README.ja.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian installs manual pages compressed; -n keeps the name and time out
  # of the gzip header, so the same page always gives the same bytes. The
  # Japanese page (UTF-8, as Debian wants a translated page) has the same
  # name in the language's folder, where man finds it under a Japanese
  # locale.
  find_program(KESTRELMOOR3_GZIP gzip REQUIRED)
  foreach(language IN ITEMS "" ja)
    if(language)
      set(page Kestrelmoor3.${language}.1)
      set(page_folder ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    else()
      set(page Kestrelmoor3.1)
      set(page_folder ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    configure_file(docs/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${KESTRELMOOR3_GZIP} -9 -n -c ${page} > ${page}.gz
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz DESTINATION ${page_folder} RENAME Kestrelmoor3.1.gz)
  endforeach()
  add_custom_target(kestrelmoor3_manual ALL DEPENDS Kestrelmoor3.1.gz Kestrelmoor3.ja.1.gz)

  # A plain `cmake --install` gives the executable, the manual page, the
  # README and the licence; the files that only a Debian package has a use
  # for form the component "debian", which only the .deb installs.
  set(doc_folder ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRELMOOR3_PACKAGE_NAME})
  install(FILES README.md README.ja.md DESTINATION ${doc_folder})

  # Debian's changelog.Debian.gz, compressed like the manual page.
  add_custom_command(
    OUTPUT changelog.Debian.gz
    COMMAND ${KESTRELMOOR3_GZIP} -9 -n -c ${KESTRELMOOR3_DEBIAN_CHANGELOG} > changelog.Debian.gz
    DEPENDS ${KESTRELMOOR3_DEBIAN_CHANGELOG}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
  add_custom_target(kestrelmoor3_changelog ALL DEPENDS changelog.Debian.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${doc_folder}
          COMPONENT debian EXCLUDE_FROM_ALL)

  # Lintian's overrides, each with its reason (cmake/debian/lintian-overrides).
  # Its only one concerns the first release, so it goes with the second entry.
  # Each entry ends with one trailer line.
  file(STRINGS ${KESTRELMOOR3_DEBIAN_CHANGELOG} changelog_trailers REGEX "^ -- ")
  list(LENGTH changelog_trailers changelog_entries)
  if(changelog_entries EQUAL 1)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KESTRELMOOR3_PACKAGE_NAME}
            COMPONENT debian EXCLUDE_FROM_ALL)
  endif()

  # The licence in Debian's machine-readable copyright format: each line of
  # the text one space in, an empty line as " .". MIT's text is the one
  # Debian calls Expat.
  string(REGEX REPLACE "\n\n" "\n.\n" license_block "${license_terms}")
  string(REGEX REPLACE "\n\n" "\n.\n" license_block "${license_block}")
  string(REPLACE "\n" "\n " license_block " ${license_block}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Kestrelmoor3\n"
       "\n"
       "Files: *\n"
       "Copyright: ${license_copyright}\n"
       "License: Expat\n"
       "${license_block}\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${doc_folder})
endif()

set(CPACK_PACKAGE_NAME ${KESTRELMOOR3_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Kestrelmoor3")
set(KESTRELMOOR3_PACKAGE_CONTACT "${changelog_trailer}"
    CACHE STRING "The packages' maintainer, as 'Name <address>' (default: the changelog's top entry's)")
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
  # One package of what a plain install gives and the component "debian".
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                   "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};debian;/")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRELMOOR3_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the executable really links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build's package is for the architecture the executable was built
  # for. dpkg-shlibdeps finds that architecture's C library only where
  # Debian's libc6:ARCH is installed, which it may not be beside this
  # machine's own: the package of libc6:ARCH unpacked with `dpkg-deb -R`
  # stands in for it, whose symbols file gives the same Depends; where Debian
  # has no libc6:ARCH at all, the cross C library's libraries with a shlibs
  # file naming libc6 do. cmake/CrossLibraryRoot.cmake readies it; here when
  # packaging, if the tests have not yet.
  if(CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/Architectures.cmake)
    kestrelmoor3_architecture(${CMAKE_SYSTEM_PROCESSOR})
    if(NOT KESTRELMOOR3_ARCH_FOUND)
      message(FATAL_ERROR "${CMAKE_SYSTEM_PROCESSOR} is not in cmake/architectures.tsv")
    endif()
    include(${CMAKE_CURRENT_LIST_DIR}/CrossLibraryRoot.cmake)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTRELMOOR3_ARCH_DEBIAN})
  endif()
endif()

# Every package carries one time, so that two builds of one commit give the
# same bytes: SOURCE_DATE_EPOCH where it is set, else the date of the commit
# the source folder is checked out at, else (a copy without git) the date of
# the changelog's top entry. It is read when the package is made, not when
# the build is configured, so a new commit needs no new configure. CPack
# stamps that time on the .deb's ar members and tar entries and on the zip's
# entries, and leaves it out of the gzip headers when it is set. A zip entry
# holds it also as a local DOS time, so the packages are made in UTC.
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE changelog_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT changelog_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry's date does not read: ${changelog_date}")
endif()
set(cpack_project_config "\
# Written by cmake/Packaging.cmake; CPack reads it before making a package.
if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")
  set(epoch ${changelog_epoch})
  # Only a checkout whose top is the source folder names its commit; a copy
  # unpacked inside some other repository does not.
  execute_process(COMMAND git rev-parse --show-prefix
                  WORKING_DIRECTORY \"${CMAKE_CURRENT_SOURCE_DIR}\"
                  OUTPUT_VARIABLE prefix RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND prefix STREQUAL \"\\n\")
    execute_process(COMMAND git log -1 --format=%ct
                    WORKING_DIRECTORY \"${CMAKE_CURRENT_SOURCE_DIR}\"
                    OUTPUT_VARIABLE commit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_epoch MATCHES \"^[0-9]+\$\")
      set(epoch \${commit_epoch})
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} \${epoch})
endif()
set(ENV{TZ} UTC0)
")
if(NOT WIN32 AND CMAKE_CROSSCOMPILING)
  set(libc6 ${KESTRELMOOR3_LIBRARY_ROOT_LIBC6})
  list(JOIN KESTRELMOOR3_LIBRARY_ROOT_COMMAND "\" \"" ready_libc6)
  string(APPEND cpack_project_config "
# The package's Depends from dpkg-shlibdeps run with the libc6 package of the
# target architecture, readied here if the tests have not yet.
if(CPACK_GENERATOR STREQUAL \"DEB\")
  if(NOT EXISTS \"${libc6}/DEBIAN/symbols\" AND NOT EXISTS \"${libc6}/DEBIAN/shlibs\")
    execute_process(COMMAND \"${ready_libc6}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"the libc6 package for dpkg-shlibdeps could not be readied\")
    endif()
  endif()
  # dpkg-shlibdeps looks in the multiarch folders of DEB_HOST_ARCH: the
  # table's Debian architecture of this build.
  set(ENV{DEB_HOST_ARCH} ${KESTRELMOOR3_ARCH_DEBIAN})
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
endif()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT "${cpack_project_config}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)

# No time in the Windows executable either: mingw's ld would stamp the link's
# time into the PE header (and so into its checksum).
if(MINGW)
  target_link_options(Kestrelmoor3 PRIVATE -Wl,--no-insert-timestamp)
endif()

include(CPack)
