# The generators and helper tools answer their command lines the GNU way.
station_test(tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_test.cpp
  PROGRAMS make_monitor_log make_frames make_memory show_flags layout_pictures make_cgrom)
# tools/demo.sh and tools/test.sh: -j N in --help, a bad N refused.
add_test(NAME ScriptsTakeAJobCount
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/script_options.sh ${PROJECT_SOURCE_DIR})
