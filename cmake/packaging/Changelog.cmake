# The Debian changelog (cmake/debian/changelog), the one record of the
# releases: its top entry names the package's version, whose upstream part
# must be project()'s, and its Debian revision; its trailer names the
# maintainer and the date. Sets KESTRELMOOR3_DEBIAN_REVISION,
# KESTRELMOOR3_CHANGELOG_MAINTAINER ("Name <address>") and
# KESTRELMOOR3_CHANGELOG_EPOCH (the top entry's date in seconds). A Linux
# build installs it as changelog.Debian.gz, with lintian's overrides, both
# in the install component "debian", which only the .deb installs.
set(KESTRELMOOR3_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRELMOOR3_DEBIAN_CHANGELOG})
# dpkg-parsechangelog reads it, one stanza for each entry, the top one first.
# It only warns about a line it cannot read, leaving that field empty.
execute_process(COMMAND dpkg-parsechangelog -l ${KESTRELMOOR3_DEBIAN_CHANGELOG} --format rfc822 --all
                OUTPUT_VARIABLE changelog ERROR_VARIABLE changelog_warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-parsechangelog cannot read ${KESTRELMOOR3_DEBIAN_CHANGELOG}: ${changelog_warnings}")
endif()
string(REGEX MATCHALL "(^|\n)Version: " changelog_versions "${changelog}")
list(LENGTH changelog_versions changelog_entries)
string(REGEX REPLACE "\n\n.*" "" changelog_top "\n${changelog}")
foreach(field Source Version Maintainer Timestamp Closes)
  set(changelog_${field} "")
  if(changelog_top MATCHES "\n${field}: ([^\n]*)")
    set(changelog_${field} "${CMAKE_MATCH_1}")
  endif()
  if(changelog_${field} STREQUAL "" AND NOT field STREQUAL "Closes")
    message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry gives no ${field}: "
                        "${changelog_warnings}")
  endif()
endforeach()
if(NOT changelog_Source STREQUAL KESTRELMOOR3_PACKAGE_NAME OR NOT changelog_Version MATCHES "^(.+)-([^-]+)$")
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry is not one for "
                      "${KESTRELMOOR3_PACKAGE_NAME} VERSION-REVISION: ${changelog_Source} ${changelog_Version}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry is for ${CMAKE_MATCH_1}, "
                      "project() says ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1")
endif()
set(KESTRELMOOR3_DEBIAN_REVISION ${CMAKE_MATCH_2})
set(KESTRELMOOR3_CHANGELOG_MAINTAINER "${changelog_Maintainer}")
set(KESTRELMOOR3_CHANGELOG_EPOCH ${changelog_Timestamp})

if(WIN32)
  return()
endif()

# Debian's changelog.Debian.gz, compressed as the manual pages are.
add_custom_command(
  OUTPUT changelog.Debian.gz
  COMMAND ${KESTRELMOOR3_GZIP} -9 -n -c ${KESTRELMOOR3_DEBIAN_CHANGELOG} > changelog.Debian.gz
  DEPENDS ${KESTRELMOOR3_DEBIAN_CHANGELOG}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(kestrelmoor3_changelog ALL DEPENDS changelog.Debian.gz)
add_dependencies(kestrelmoor3_shipped kestrelmoor3_changelog)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${KESTRELMOOR3_DOC_FOLDER}
        COMPONENT debian EXCLUDE_FROM_ALL)

# Lintian's overrides, each with its reason (cmake/debian/lintian-overrides).
# Its only one, initial-upload-closes-no-bugs, stands where lintian gives
# that warning, and nowhere else, so that it never stands unused: lintian
# takes a changelog of one entry whose version's Debian revision is 1 for a
# package's first upload to Debian, which should close the bug that
# announced it, and warns unless that entry closes a bug ("Closes: #N",
# which dpkg-parsechangelog reads as lintian and Debian's archive do).
if(changelog_entries EQUAL 1 AND KESTRELMOOR3_DEBIAN_REVISION STREQUAL "1" AND changelog_Closes STREQUAL "")
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KESTRELMOOR3_PACKAGE_NAME}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
