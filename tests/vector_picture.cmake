# The vector picture of the graphics screen (drawn back with poppler's
# pdftoppm and pdftotext and librsvg's rsvg-convert), the character
# generator's codes as text, and CSV tables.
station_test(vector_picture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/vector_picture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csv_table_test.cpp
  LIBS flareplot_gfx pc98_vector_picture PNG::PNG)
