# The console stand-in and program start, through a small driver program.
add_executable(console_probe ${CMAKE_CURRENT_LIST_DIR}/console_probe.cpp)
target_link_libraries(console_probe PRIVATE pc98_program)
station_test(platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
  PROGRAMS console_probe)
target_compile_definitions(platform_tests PRIVATE STATION_VERSION_TEXT="${PROJECT_VERSION}")
# flareplot too reads endless input in constant memory.
if(TARGET flareplot)
  add_dependencies(platform_tests flareplot)
endif()
# The host helpers, in-process.
station_test(util_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_test.cpp
  LIBS station_util)
