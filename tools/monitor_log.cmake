# make_monitor_log: the generator of the sample day's monitor log (and of
# long logs for the benchmark).
add_executable(make_monitor_log ${CMAKE_CURRENT_LIST_DIR}/make_monitor_log.cpp)
target_link_libraries(make_monitor_log PRIVATE station_util)
