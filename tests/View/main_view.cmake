# The main window offscreen over a real main view model with the engine played by stand-ins,
# and the real program ended by SIGTERM. Pictures of the window go to screenshots/ for a person to
# look at.
brindle_add_qt_gtest(view_main
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/main_view_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_view_window_test.cpp
  LIBS brindle_app brindle_resources)
target_compile_definitions(view_main PRIVATE
  MAIN_VIEW_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")

if(TARGET brindle-clipper)
  brindle_add_qt_gtest(view_main_program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_view_program_test.cpp
    LIBS Qt5::Xml)
  add_dependencies(view_main_program brindle-clipper)
  target_compile_definitions(view_main_program PRIVATE
    BRINDLE_PROGRAM_PATH="$<TARGET_FILE:brindle-clipper>")
endif()
