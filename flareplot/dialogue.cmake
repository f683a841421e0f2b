# The monitor log, the running mean and the field sources; the flareplot
# program with its dialogue.
add_library(flareplot_log STATIC
  ${CMAKE_CURRENT_LIST_DIR}/log/monitor_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log/field_scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log/record_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log/real_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log/log_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/running_mean.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fields.cpp)
target_include_directories(flareplot_log PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/log ${PROJECT_SOURCE_DIR})
target_link_libraries(flareplot_log PUBLIC pc98_files station_util)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/plot.cmake)
  add_executable(flareplot ${CMAKE_CURRENT_LIST_DIR}/flareplot.cpp)
  target_link_libraries(flareplot PRIVATE flareplot_log flareplot_plot flareplot_hardcopy
                        pc98_display pc98_program)
endif()
