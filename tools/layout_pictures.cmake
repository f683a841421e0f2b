# layout_pictures DIR: PNGs of every graph layout with sample curves.
if(TARGET flareplot_gfx)
  add_executable(layout_pictures ${CMAKE_CURRENT_LIST_DIR}/layout_pictures.cpp)
  target_link_libraries(layout_pictures PRIVATE flareplot_plot)
endif()
