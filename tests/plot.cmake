# Plot primitives, graph layouts and curve plotting, against the planes.
if(TARGET flareplot_gfx)
  station_test(plot_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plot_test.cpp
    LIBS flareplot_plot)
endif()
