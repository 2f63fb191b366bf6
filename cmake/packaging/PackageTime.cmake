# Every package carries one time, so that two builds of one commit give the
# same bytes: SOURCE_DATE_EPOCH where it is set, else the date of the commit
# the source folder is checked out at, else (a copy without git) the date of
# the changelog's top entry (KESTRELMOOR3_CHANGELOG_EPOCH, Changelog.cmake).
# It is read when the package is made (CPackProjectConfig.cmake.in), not
# when the build is configured, so a new commit needs no new configure.
# CPack stamps that time on the .deb's ar members and tar entries and on the
# zip's entries, and leaves it out of the gzip headers when it is set. A zip
# entry holds it also as a local DOS time, so the packages are made in UTC.
#
# No time in the Windows executable either: mingw's ld would stamp the link's
# time into the PE header (and so into its checksum).
if(MINGW)
  target_link_options(Kestrelmoor3 PRIVATE -Wl,--no-insert-timestamp)
endif()
