# Installation.
#
#   cmake --install build --prefix P   P/bin: flareplot, obslog, filersignal,
#                                      prnview, station-make-memory,
#                                      station-show-flags
#                                      P/share/man/man1: their manual pages
#                                      P/share/doc/station-programs: README.md,
#                                      the guide and the architecture notes,
#                                      and the sample day in samples/
#
# The Debian package (debian/, built by tools/package.sh) installs the same
# files under /usr through this. The install leaves the programs unstripped:
# their symbols go into the package's -dbgsym companion.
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
# The guide and the architecture notes, where the tree has them; a build
# configured before they came finds them at its next build.
file(GLOB station_documents CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md
     ${PROJECT_SOURCE_DIR}/docs/architecture.md)
if(station_documents)
  install(FILES ${station_documents} DESTINATION ${STATION_DOC_DIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples DESTINATION ${STATION_DOC_DIR})
