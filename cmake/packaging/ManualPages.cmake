# The manual pages, English and Japanese, filled in with the version and
# the description of their language (the NAME line, CMakeLists.txt) and
# installed as Debian installs them: compressed, and -n keeps the name and
# time out of the gzip header, so the same page always gives the same bytes.
# The Japanese page (UTF-8, as Debian wants a translated page) has the same
# name in the language's folder, where man finds it under a Japanese locale.
# A Linux build's only; needs KESTRELMOOR3_GZIP.
foreach(language IN ITEMS "" ja)
  if(language)
    set(page Kestrelmoor3.${language}.1)
    set(page_folder ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  else()
    set(page Kestrelmoor3.1)
    set(page_folder ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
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
add_dependencies(kestrelmoor3_shipped kestrelmoor3_manual)
