# The virtual printer, through the prnview program: streams rendered to PNG
# and PDF pages, pages' pixels checked.
# The tests read the PNG pages back with cairo.
pkg_check_modules(PRNVIEW_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
station_test(prnview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prnview_test.cpp
  LIBS vprinter pc98_cgrom PkgConfig::PRNVIEW_TEST_CAIRO cupsd_fixture pc98_cups
  PROGRAMS prnview obslog flareplot make_frames)
