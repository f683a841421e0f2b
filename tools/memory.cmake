# Tools for real-mode memory images: make_memory writes one with a resident
# filer, show_flags shows the filer's flag bytes.
add_executable(make_memory ${CMAKE_CURRENT_LIST_DIR}/make_memory.cpp)
add_executable(show_flags ${CMAKE_CURRENT_LIST_DIR}/show_flags.cpp)
target_link_libraries(make_memory PRIVATE station_util)
target_link_libraries(show_flags PRIVATE station_util)
