# The virtual printer, through the prnview program: streams rendered to PNG
# and PDF pages, pages' pixels checked.
station_test(prnview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prnview_test.cpp
  LIBS vprinter pc98_cgrom PkgConfig::CAIRO cupsd_fixture pc98_cups
  PROGRAMS prnview obslog flareplot make_frames)
