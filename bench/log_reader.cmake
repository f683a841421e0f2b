# The log reader alone on a log, with the fields a graph asks for, and the
# plain formatted read beside it: measured by bench/flareplot_run.sh.
if(TARGET flareplot_log)
  add_executable(log_reader_bench ${CMAKE_CURRENT_LIST_DIR}/log_reader_bench.cpp)
  target_link_libraries(log_reader_bench PRIVATE flareplot_log)
  add_executable(fscanf_reader ${CMAKE_CURRENT_LIST_DIR}/fscanf_reader.cpp)
endif()
