add_library(flareplot_hardcopy STATIC ${CMAKE_CURRENT_LIST_DIR}/hard_copy.cpp)
target_link_libraries(flareplot_hardcopy PUBLIC pc98_services)
