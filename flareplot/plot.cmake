# Plot primitives, graph layouts and curve plotting over the graphics library.
add_library(flareplot_plot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/plot_primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_layouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curve_plotting.cpp)
target_link_libraries(flareplot_plot PUBLIC flareplot_gfx)
