# The graphics screen shown in a window (under an Xvfb of the test's own) and
# in a terminal that the test plays.
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(SIXEL REQUIRED IMPORTED_TARGET libsixel)
add_executable(display_driver ${CMAKE_CURRENT_LIST_DIR}/display_driver.cpp)
target_link_libraries(display_driver PRIVATE pc98_display pc98_program)
target_include_directories(display_driver PRIVATE ${PROJECT_SOURCE_DIR})
set(display_programs display_driver)
if(TARGET flareplot)
  list(APPEND display_programs flareplot)
endif()
if(TARGET prnview)
  list(APPEND display_programs prnview)
endif()
station_test(display_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp ${CMAKE_CURRENT_LIST_DIR}/display_xserver.cpp
  LIBS X11::X11 PkgConfig::SIXEL PNG::PNG
  PROGRAMS ${display_programs})

# Stand-ins named like the window and sixel libraries, without their functions.
set(stub_library_dir ${CMAKE_BINARY_DIR}/stub-libraries)
foreach(stub IN ITEMS SDL2-2.0 sixel)
  string(MAKE_C_IDENTIFIER ${stub} stub_target)
  add_library(stub_${stub_target} SHARED ${CMAKE_CURRENT_LIST_DIR}/display_stub_library.cpp)
  set_target_properties(stub_${stub_target} PROPERTIES
    OUTPUT_NAME ${stub} NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${stub_library_dir})
  add_dependencies(display_tests stub_${stub_target})
endforeach()
set_target_properties(stub_SDL2_2_0 PROPERTIES SUFFIX ".so.0")
set_target_properties(stub_sixel PROPERTIES SUFFIX ".so.1")
target_compile_definitions(display_tests PRIVATE STUB_LIBRARY_DIR="${stub_library_dir}")
