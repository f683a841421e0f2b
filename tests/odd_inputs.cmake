# Log and frame files that are not files or whose reads fail, settings that
# cannot work; the real programs. A preloaded library makes the reads of one
# file fail with EIO.
add_library(read_error_shim SHARED ${CMAKE_CURRENT_LIST_DIR}/read_error_shim.cpp)
target_link_libraries(read_error_shim PRIVATE ${CMAKE_DL_LIBS})
# Kept free of the sanitizers: it is loaded before their runtime.
target_compile_options(read_error_shim PRIVATE -fno-sanitize=all)
target_link_options(read_error_shim PRIVATE -fno-sanitize=all)
set_target_properties(read_error_shim PROPERTIES
  NO_SONAME ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-libraries)

station_test(odd_inputs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/odd_inputs_test.cpp
  PROGRAMS flareplot obslog prnview)
add_dependencies(odd_inputs_tests read_error_shim)
target_compile_definitions(odd_inputs_tests PRIVATE
  READ_ERROR_SHIM="$<TARGET_FILE:read_error_shim>")
