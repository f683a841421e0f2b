# flareplot run whole on a 30000-record log: time, peak memory and
# instruction count, by bench/flareplot_run.sh. Built with the programs, run
# by hand (or `cmake --build BUILD --target flareplot_run`), never by ctest.
if(TARGET flareplot)
  add_custom_target(flareplot_run
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/flareplot_run.sh ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS flareplot make_monitor_log
    USES_TERMINAL)
endif()
