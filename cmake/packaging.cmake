# Installation and the Debian package.
#
#   cmake --install build --prefix P   P/bin: flareplot, obslog, filersignal,
#                                      prnview, station-make-memory,
#                                      station-show-flags
#                                      P/share/man/man1: their manual pages
#                                      P/share/doc/station-programs: README.md
#                                      and the sample day in samples/
#   cpack -G DEB (in the build tree)   station-programs_VERSION_ARCH.deb with
#                                      the same files under /usr
#
# The programs find prnview beside themselves, so the four stay together in
# one bin directory. Of the tools only the two that let a user try
# filersignal without a resident filer are installed, renamed with a
# station- prefix so that their general names cannot clash with other
# packages; the sample generators and picture tools serve development only.
include(GNUInstallDirs)

set(STATION_PACKAGE_NAME station-programs)
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${STATION_PACKAGE_NAME})

install(TARGETS flareplot obslog filersignal prnview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:make_memory> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME station-make-memory)
install(PROGRAMS $<TARGET_FILE:show_flags> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME station-show-flags)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${STATION_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples DESTINATION ${STATION_DOC_DIR})

# The Debian package. Depends comes from the shared libraries that the
# installed programs link (dpkg-shlibdeps, Debian package dpkg-dev). The
# window and terminal-image libraries are opened at run time only when a
# graph is shown that way, so they are recommended, not required: found as
# the Debian packages that hold their sonames here, else by their usual names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${STATION_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "a solar station's flare plotter, observation log lister and filer signal")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "The console programs of a solar observing station, rebuilt from the"
    "MS-DOS programs of its PC-9801: flareplot plots a day's flare-monitor log"
    "and copies the graph to the dot-matrix printer, obslog lists a day's"
    "frames and prints the observation log sheet, filersignal sets the flag"
    "bits of the resident filer, and prnview renders the printer's output as"
    "PDF or PNG pages.")
set(CPACK_PACKAGE_CONTACT "Station programs maintainers <station@localhost>"
    CACHE STRING "The Debian package's Maintainer")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(station_recommends)
foreach(pair "libSDL2-2.0.so.0|libsdl2-2.0-0" "libsixel.so.1|libsixel1")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 soname)
  list(GET pair 1 usual_package)
  set(owner)
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} --search "*/${soname}"
                    OUTPUT_VARIABLE found ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND found MATCHES "^([a-z0-9][a-z0-9.+-]*)(:[a-z0-9]+)?: ")
      set(owner ${CMAKE_MATCH_1})
    endif()
  endif()
  if(NOT owner)
    set(owner ${usual_package})
  endif()
  list(APPEND station_recommends ${owner})
endforeach()
list(JOIN station_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)

include(CPack)
