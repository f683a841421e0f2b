# The resident filer signal: the program as a library that the tests link,
# and the executable.
add_library(filersignal_core STATIC ${CMAKE_CURRENT_LIST_DIR}/signal_filer.cpp)
target_include_directories(filersignal_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(filersignal_core PUBLIC pc98_program pc98_realmem)

add_executable(filersignal ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(filersignal PRIVATE filersignal_core)
