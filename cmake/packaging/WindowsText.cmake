# The zip's text files, made from the source's for Notepad: README.md,
# README.ja.md and LICENSE become README.txt, README.ja.txt and LICENSE.txt,
# in UTF-8 with a byte-order mark and CR LF line ends. Notepad opens a .txt
# file with a double click; before Windows 10 it shows a file without CR LF
# as one line, and reads UTF-8 without the mark as the ANSI code page (the
# Japanese README as Shift_JIS on a Japanese Windows). A link to one of
# these files is made to name its copy; the others (into docs/) lead into
# the source tree, as the README says. A Windows build's only; run as a
# script (cmake -DPROJECT_SOURCE_DIR=DIR -DKESTRELMOOR3_WINDOWS_TEXT_FOLDER=DIR
# -P, as its tests do) it only writes the copies.
set(KESTRELMOOR3_WINDOWS_TEXTS README.md README.txt README.ja.md README.ja.txt LICENSE LICENSE.txt)
string(ASCII 239 187 191 byte_order_mark)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(KESTRELMOOR3_WINDOWS_TEXT_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/windows-text)
endif()
set(texts ${KESTRELMOOR3_WINDOWS_TEXTS})
while(texts)
  list(POP_FRONT texts source copy)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    install(FILES ${KESTRELMOOR3_WINDOWS_TEXT_FOLDER}/${copy} DESTINATION .)
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  set(renames ${KESTRELMOOR3_WINDOWS_TEXTS})
  while(renames)
    list(POP_FRONT renames linked linked_copy)
    string(REPLACE "." "\\." linked_pattern "${linked}")
    # ](NAME) and ](NAME#anchor): a Markdown link's target.
    string(REGEX REPLACE "\\]\\(${linked_pattern}([)#])" "](${linked_copy}\\1" text "${text}")
  endwhile()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${KESTRELMOOR3_WINDOWS_TEXT_FOLDER}/${copy} "${byte_order_mark}${text}")
endwhile()
