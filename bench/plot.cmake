# A graph drawn whole: the layout and 30000 plotted samples.
if(TARGET flareplot_gfx)
  find_package(benchmark REQUIRED)
  add_executable(plot_bench ${CMAKE_CURRENT_LIST_DIR}/plot_bench.cpp)
  target_link_libraries(plot_bench PRIVATE flareplot_plot benchmark::benchmark)
endif()
