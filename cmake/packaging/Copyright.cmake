# The licence, stated once in LICENSE: "Copyright (c) YEARS HOLDER" and the
# permission text below it. A Linux build installs it in Debian's
# machine-readable copyright format as the package's copyright file: each
# line of the text one space in, an empty line as " .". MIT's text is the
# one Debian calls Expat. (The zip carries LICENSE itself, as LICENSE.txt:
# WindowsText.cmake.)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
if(NOT license_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.*)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the licence")
endif()
set(license_copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_terms)
if(WIN32)
  return()
endif()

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
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${KESTRELMOOR3_DOC_FOLDER})
