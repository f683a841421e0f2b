# make_cgrom is defined beside the table it makes (platform/cgrom); it takes
# its command line as the other tools do.
target_link_libraries(make_cgrom PRIVATE station_util)
