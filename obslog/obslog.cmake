# The observation log lister: its code as a library for the tests, and the
# program.
add_library(obslog_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frame_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/observation_sheet.cpp)
target_link_libraries(obslog_core PUBLIC pc98_program pc98_files pc98_printer)

add_executable(obslog ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(obslog PRIVATE obslog_core)
