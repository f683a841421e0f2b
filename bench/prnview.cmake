# prnview on the sheet of the fullest day, shorter days and a hard copy:
# times, peak memory and file sizes, by bench/prnview_run.sh. Built with the
# programs, run by hand (or `cmake --build BUILD --target prnview_run`), never
# by ctest.
if(TARGET prnview)
  add_custom_target(prnview_run
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/prnview_run.sh ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS prnview obslog flareplot make_frames
    USES_TERMINAL)
endif()
