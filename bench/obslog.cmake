# obslog listing and printing a file of 32767 frames, run whole.
find_package(benchmark REQUIRED)
add_executable(obslog_bench ${CMAKE_CURRENT_LIST_DIR}/obslog_bench.cpp)
target_link_libraries(obslog_bench PRIVATE benchmark::benchmark)
target_compile_definitions(obslog_bench PRIVATE
  STATION_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(obslog_bench obslog)
