# The number, date and time checks that the programs and tools share.
station_test(number_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/numbers_test.cpp LIBS station_util)
