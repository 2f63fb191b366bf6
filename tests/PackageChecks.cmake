# The build's package, made as its package preset makes it (CPack with the
# build's configuration) into the build folder by the fixture package.build,
# and looked into by build_checks.py (package.deb, package.zip), where all of
# a package's checks are, with the plain install's (package.install). Only
# where KESTRELMOOR3_PACKAGE_TESTS is on: the builds whose packages are
# released.
#
# A cross build's .deb needs the library root (fixture cross.root, for
# dpkg-shlibdeps and to run its executable) and emulation (cross.emulation:
# while it cannot be had, the run of the executable is skipped).
# Needs KESTRELMOOR3_ARCH_* of the build's processor and build_checks
# (BuildChecks.cmake); in a cross build, what CrossTests.cmake sets.
if(NOT KESTRELMOOR3_PACKAGE_TESTS)
  return()
endif()

set(package_folder ${CMAKE_CURRENT_BINARY_DIR}/package)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(package_generator ZIP)
else()
  set(package_generator DEB)
endif()
add_test(NAME package.build
         COMMAND sh -c "rm -rf \"$1\" && shift && exec \"$@\"" sh ${package_folder}
                 ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
                 -G ${package_generator} -B ${package_folder})
set_tests_properties(package.build PROPERTIES FIXTURES_SETUP package)

set(package_check_options --source-dir ${PROJECT_SOURCE_DIR})
if(package_generator STREQUAL "ZIP")
  add_test(NAME package.zip
           COMMAND ${build_checks} zip ${package_check_options} --objdump ${CMAKE_OBJDUMP}
                   --version ${PROJECT_VERSION}
                   --word-bits ${KESTRELMOOR3_ARCH_WORD_BITS} ${package_folder})
  set_tests_properties(package.zip PROPERTIES FIXTURES_REQUIRED package)
  return()
endif()

# A plain install (no package) leaves out what only the .deb has a use for.
add_test(NAME package.install
         COMMAND ${build_checks} install --cmake ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})

set(deb_check_options --debian ${KESTRELMOOR3_ARCH_DEBIAN}
                      --version ${PROJECT_VERSION}-${KESTRELMOOR3_DEBIAN_REVISION})
set(deb_fixtures package)
if(CMAKE_CROSSCOMPILING)
  list(APPEND deb_check_options --root ${KESTRELMOOR3_LIBRARY_ROOT}
       --skip-file ${emulation_skip_file})
  list(APPEND deb_fixtures cross_root cross_emulation)
  set_tests_properties(package.build PROPERTIES FIXTURES_REQUIRED cross_root)
endif()
add_test(NAME package.deb
         COMMAND ${build_checks} deb ${package_check_options} ${deb_check_options} ${package_folder})
set_tests_properties(package.deb PROPERTIES FIXTURES_REQUIRED "${deb_fixtures}"
                                            SKIP_RETURN_CODE 77)
