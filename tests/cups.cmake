# The print server: the client module (pc98_cups) and the printer's language
# printed through the station's filter, against a cupsd the tests start.
add_library(cupsd_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/support/cupsd_fixture.cpp)
target_link_libraries(cupsd_fixture PUBLIC test_support)
list(GET STATION_CUPS_MIME_FILES 0 station_cups_types)
list(GET STATION_CUPS_MIME_FILES 1 station_cups_convs)
target_compile_definitions(cupsd_fixture PRIVATE
  STATION_CUPS_BUILD_FILTER="${STATION_CUPS_BUILD_FILTER}"
  STATION_CUPS_TYPES="${station_cups_types}" STATION_CUPS_CONVS="${station_cups_convs}")
station_test(cups_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cups_test.cpp
  LIBS cupsd_fixture pc98_cups
  PROGRAMS prnview obslog flareplot)
