# The screen hard copy: the byte stream and the printer port, in-process with
# the real port and printer device, and the handshake against a scripted port.
station_test(hardcopy_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardcopy_test.cpp
  LIBS flareplot_hardcopy)
station_test(hardcopy_handshake_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardcopy_handshake_test.cpp
  LIBS flareplot_hardcopy)
# Through the real program, once it is built.
if(TARGET flareplot)
  station_test(hardcopy_program_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardcopy_program_test.cpp
    LIBS PNG::PNG
    PROGRAMS flareplot)
endif()
