# obslog run whole, and the DOS file and printer stand-ins that it uses.
station_test(obslog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/obslog_test.cpp
  PROGRAMS obslog make_frames prnview)
station_test(dos_printer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dosfile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/printer_test.cpp
  LIBS pc98_files pc98_printer
  PROGRAMS prnview obslog flareplot)
