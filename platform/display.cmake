# The graphics screen on the host: an SDL2 window or sixel/kitty images in the
# terminal.
find_package(SDL2 REQUIRED)
pkg_check_modules(SIXEL REQUIRED IMPORTED_TARGET libsixel)
target_sources(pc98_services PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/display_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_terminal.cpp)
target_link_libraries(pc98_services PUBLIC SDL2::SDL2 PkgConfig::SIXEL)
