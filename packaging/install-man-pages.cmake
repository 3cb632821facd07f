# Run by `cmake --install` (see package.cmake): configures each man page with
# the version and the installed schemas' folder, gzips it and installs it.
foreach(dir DATADIR MANDIR)
  if(NOT IS_ABSOLUTE "${KORVEX_${dir}}")
    set(KORVEX_${dir} "${CMAKE_INSTALL_PREFIX}/${KORVEX_${dir}}")
  endif()
endforeach()
set(KORVEX_SCHEMA_DIR "${KORVEX_DATADIR}/korvex")
foreach(page IN LISTS KORVEX_MAN_PAGES)
  configure_file("${KORVEX_MAN_SOURCE}/${page}.1" "${KORVEX_MAN_BUILD}/${page}.1" @ONLY)
  execute_process(COMMAND "${KORVEX_GZIP}" -9n -c "${KORVEX_MAN_BUILD}/${page}.1"
                  OUTPUT_FILE "${KORVEX_MAN_BUILD}/${page}.1.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL "${KORVEX_MAN_BUILD}/${page}.1.gz" DESTINATION "${KORVEX_MANDIR}/man1")
endforeach()
