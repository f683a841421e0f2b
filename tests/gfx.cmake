# The graphics library, the character generator and screenshots (read back
# strictly with zlib as well as with libpng).
find_package(ZLIB REQUIRED)
station_test(gfx_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gfx_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gfx_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cgrom_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenshot_test.cpp
  LIBS flareplot_gfx ZLIB::ZLIB)
