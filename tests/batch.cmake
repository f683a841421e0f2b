# The command lines of flareplot, obslog and filersignal, and the batch runs
# of the first two against their dialogues.
station_test(batch_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_test.cpp
  PROGRAMS flareplot obslog filersignal)
# The user guide's loop that plots every day of a folder of logs.
add_test(NAME GuideLoopPlotsEveryDayOfAFolder
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/guide_loop.sh ${PROJECT_SOURCE_DIR}/docs/guide.md
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${PROJECT_SOURCE_DIR}/samples/a/MF890715.LST)
