# flareplot: the monitor log, the running mean and the field sources as
# libraries; the program run whole with piped answers and on a terminal.
station_test(flareplot_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flareplot_log_test.cpp
  LIBS flareplot_log flareplot_mean flareplot_fields
  PROGRAMS make_monitor_log)
station_test(flareplot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flareplot_test.cpp
  LIBS flareplot_plot flareplot_mean PNG::PNG
  PROGRAMS flareplot make_monitor_log)
