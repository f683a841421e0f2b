# The character generator's glyph table, generated at build time from GNU
# Unifont's Japanese variant (Debian package unifont) by tools/make_cgrom.
find_file(STATION_UNIFONT_JP unifont_jp.hex
  PATHS /usr/share/unifont /usr/share/fonts/unifont /usr/local/share/unifont
  DOC "GNU Unifont's Japanese variant (unifont_jp.hex)")
if(NOT STATION_UNIFONT_JP OR NOT EXISTS "${STATION_UNIFONT_JP}")
  message(FATAL_ERROR
    "unifont_jp.hex not found: install the Debian package unifont (tools/setup.sh does), "
    "or name the file with -DSTATION_UNIFONT_JP=PATH")
endif()

add_executable(make_cgrom ${PROJECT_SOURCE_DIR}/tools/make_cgrom.cpp)
set_target_properties(make_cgrom PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(cgrom_table ${CMAKE_BINARY_DIR}/generated/cgrom_table.cpp)
add_custom_command(
  OUTPUT ${cgrom_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_cgrom ${STATION_UNIFONT_JP} ${cgrom_table}
  DEPENDS make_cgrom ${STATION_UNIFONT_JP}
  COMMENT "Generating the character generator table from ${STATION_UNIFONT_JP}"
  VERBATIM)
target_sources(pc98_cgrom PRIVATE ${cgrom_table})
