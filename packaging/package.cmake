# What `make install` puts in place besides the programs, and the Debian
# package of `make package`.
include(GNUInstallDirs)
set(KORVEX_MAINTAINER "KORVEX maintainers <maintainers@korvex.invalid>"
    CACHE STRING "The package's maintainer, as: name <address>")
find_program(KORVEX_GZIP gzip REQUIRED)
set(KORVEX_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

# The JSON Schemas of the change report and of korvex-inspect --json.
install(FILES docs/change-report.schema.json docs/korvex-inspect.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/korvex)

# The man pages carry the version and the folder of the installed schemas,
# which follows the prefix of the install (/usr/local for make install, /usr
# in the package): they are made, and gzip'd, when they are installed.
install(CODE "
  set(KORVEX_VERSION \"${PROJECT_VERSION}\")
  set(KORVEX_MAN_PAGES korvex korvex-inspect korvex-sample)
  set(KORVEX_MAN_SOURCE \"${PROJECT_SOURCE_DIR}/docs/man\")
  set(KORVEX_MAN_BUILD \"${PROJECT_BINARY_DIR}/man\")
  set(KORVEX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(KORVEX_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(KORVEX_GZIP \"${KORVEX_GZIP}\")
  include(\"${KORVEX_PACKAGING}/install-man-pages.cmake\")
")

# The licence and the changelog, where Debian looks for them.
file(READ LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " KORVEX_LICENCE_TEXT " ${licence}")
configure_file(${KORVEX_PACKAGING}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${KORVEX_PACKAGING}/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
execute_process(COMMAND ${KORVEX_GZIP} -9n -c ${PROJECT_BINARY_DIR}/doc/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/doc/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package; its library dependencies are found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_CONTACT "${KORVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repairs the Schedule, Log, note and client databases of the office suite")
set(CPACK_PACKAGE_DESCRIPTION [[
KORVEX repairs the databases of a text-mode office suite: the appointment
(Schedule) and work-log (Log) entries, the month-by-month notes and the
client list, kept in fixed-size record files in a data directory that
several workstations may share. One run does one job on an 80x25 text
screen: it erases the broken links of the Schedule and Log databases or of
one month's notes, or it rebuilds the client index and rewrites the client
file in name order. A dry run, a JSON report of every change and an undo
file let a repair be checked first and taken back.

korvex-inspect tells what is broken in a data directory without changing
anything; korvex-sample writes sample data with a known mix of damage.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
