# The start with a long list of finished downloads: the file read, the window shown, the exit.
add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
target_link_libraries(history_bench PRIVATE brindle_app brindle_resources Qt5::Test)
