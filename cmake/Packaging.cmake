# Installation layout and packages: a .deb on Linux, a .zip on Windows.
# The version comes from project() and shows only in the package names and
# the manual page, never in the program's output. Each concern has a file
# of its own in cmake/packaging/: the changelog (with lintian's overrides),
# the manual pages, the copyright file, the packages' one time and a cross
# build's Depends; the layout and CPack's settings are here.
#
# Needs KESTRELMOOR3_ARCH_* of the build's processor (and, on Windows,
# KESTRELMOOR3_WINDOWS_BUILD_*: CMakeLists.txt).

include(GNUInstallDirs)

set(KESTRELMOOR3_PACKAGE_NAME kestrelmoor3)
set(packaging ${CMAKE_CURRENT_LIST_DIR}/packaging)

# What the packages hold, and nothing else: the release builds this target
# alone (scripts/release.sh), so each file a package installs that a build
# makes is added to it where its rule is.
add_custom_target(kestrelmoor3_shipped)
add_dependencies(kestrelmoor3_shipped Kestrelmoor3)

# The install rules in the order the packages have always listed them.
if(WIN32)
  # A zip to unpack anywhere: the executable, the READMEs and the licence
  # side by side, as text files that Notepad opens with a double click.
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION .)
  include(${packaging}/WindowsText.cmake)
else()
  install(TARGETS Kestrelmoor3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  find_program(KESTRELMOOR3_GZIP gzip REQUIRED)
  include(${packaging}/ManualPages.cmake)
  # A plain `cmake --install` gives the executable, the manual page, the
  # README and the licence; the files that only a Debian package has a use
  # for form the component "debian", which only the .deb installs.
  set(KESTRELMOOR3_DOC_FOLDER ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRELMOOR3_PACKAGE_NAME})
  install(FILES README.md README.ja.md DESTINATION ${KESTRELMOOR3_DOC_FOLDER})
endif()
include(${packaging}/Changelog.cmake)
include(${packaging}/Copyright.cmake)

set(CPACK_PACKAGE_NAME ${KESTRELMOOR3_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Kestrelmoor3")
set(KESTRELMOOR3_PACKAGE_CONTACT "${KESTRELMOOR3_CHANGELOG_MAINTAINER}"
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
# Packages land beside the build, never in the source tree. The one place
# that names this folder: the scripts read it from the build's
# CPackConfig.cmake (scripts/builds.py).
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packages)

# What CPack does before each package, as CMake code in templates, one part
# per concern: the package time (PackageTime.cmake) and a cross build's
# Depends (CrossShlibdeps.cmake).
set(KESTRELMOOR3_CPACK_PROJECT_CONFIG_PARTS ${packaging}/CPackProjectConfig.cmake.in)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # kestrelmoor3-VERSION-ZIP.zip with the row's ZIP (cmake/windows.tsv),
  # holding one folder of the same name.
  set(CPACK_SYSTEM_NAME ${KESTRELMOOR3_WINDOWS_BUILD_ZIP})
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
  if(CMAKE_CROSSCOMPILING)
    include(${packaging}/CrossShlibdeps.cmake)
  endif()
endif()

include(${packaging}/PackageTime.cmake)
# The configure fills in this build's values (@VARIABLE@), the generate
# step the executable's path.
set(cpack_project_config "")
foreach(part IN LISTS KESTRELMOOR3_CPACK_PROJECT_CONFIG_PARTS)
  get_filename_component(part_name ${part} NAME)
  configure_file(${part} ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${part_name} @ONLY)
  file(READ ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${part_name} part_text)
  string(APPEND cpack_project_config "${part_text}")
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT "${cpack_project_config}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
