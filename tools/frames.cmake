# make_frames: the generator of the sample frame file.
add_executable(make_frames ${CMAKE_CURRENT_LIST_DIR}/make_frames.cpp)
target_link_libraries(make_frames PRIVATE station_util)
