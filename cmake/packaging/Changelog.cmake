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
set(KESTRELMOOR3_CHANGELOG_MAINTAINER "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- (.+ <[^>]+>)  (.+)$")
    set(KESTRELMOOR3_CHANGELOG_MAINTAINER "${CMAKE_MATCH_1}")
    set(changelog_date "${CMAKE_MATCH_2}")
    break()
  endif()
endforeach()
if(NOT KESTRELMOOR3_CHANGELOG_MAINTAINER)
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry has no ' -- Name <address>  date' line")
endif()
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE KESTRELMOOR3_CHANGELOG_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT KESTRELMOOR3_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${KESTRELMOOR3_DEBIAN_CHANGELOG}: the top entry's date does not read: ${changelog_date}")
endif()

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
# announced it, and warns unless that entry closes a bug ("Closes: #N", as
# lintian and Debian's archive read it).
set(changelog_entries 0)
set(top_entry_closes FALSE)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- ")
    math(EXPR changelog_entries "${changelog_entries} + 1")
  elseif(changelog_entries EQUAL 0
         AND line MATCHES "[Cc][Ll][Oo][Ss][Ee][Ss]:[ \t]*([Bb][Uu][Gg])?#?[ \t]?[0-9]")
    set(top_entry_closes TRUE)
  endif()
endforeach()
if(changelog_entries EQUAL 1 AND KESTRELMOOR3_DEBIAN_REVISION STREQUAL "1" AND NOT top_entry_closes)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${KESTRELMOOR3_PACKAGE_NAME}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
