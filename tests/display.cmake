# The graphics screen shown in a window (under an Xvfb of the test's own) and
# in a terminal that the test plays.
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(SIXEL REQUIRED IMPORTED_TARGET libsixel)
add_executable(display_driver ${CMAKE_CURRENT_LIST_DIR}/display_driver.cpp)
target_link_libraries(display_driver PRIVATE pc98_services)
target_include_directories(display_driver PRIVATE ${PROJECT_SOURCE_DIR})
set(display_programs display_driver)
if(TARGET flareplot)
  list(APPEND display_programs flareplot)
endif()
station_test(display_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp ${CMAKE_CURRENT_LIST_DIR}/display_xserver.cpp
  LIBS X11::X11 PkgConfig::SIXEL PNG::PNG
  PROGRAMS ${display_programs})
