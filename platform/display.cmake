# The graphics screen on the host: an SDL2 window or sixel/kitty images in the
# terminal. Both libraries are opened at run time, when their way of showing
# is chosen, so only their headers are needed here: a program that shows
# nothing does not load them (nor the dozens of libraries they pull in).
find_package(SDL2 REQUIRED)
pkg_check_modules(SIXEL REQUIRED libsixel)
target_sources(pc98_services PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/display_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_terminal.cpp)
target_include_directories(pc98_services SYSTEM PRIVATE
  $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>
  ${SIXEL_INCLUDE_DIRS})
target_link_libraries(pc98_services PUBLIC ${CMAKE_DL_LIBS})
