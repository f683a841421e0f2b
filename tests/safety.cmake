# Nothing lost or left behind: signals after a hard copy, standard output that
# fails or is missing, printer commands that never end; the real programs.
station_test(safety_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safety_test.cpp
  PROGRAMS flareplot obslog prnview)
