# The generators and helper tools answer their command lines the GNU way.
station_test(tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_test.cpp
  PROGRAMS make_monitor_log make_frames make_memory show_flags layout_pictures make_cgrom)
