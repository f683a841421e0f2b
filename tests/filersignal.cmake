# filersignal through the real program, on memory images made by make_memory,
# and the real-mode memory stand-in in-process.
station_test(filersignal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/filersignal_test.cpp
  LIBS pc98_realmem
  PROGRAMS filersignal make_memory show_flags)
