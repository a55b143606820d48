brindle_add_qt_gtest(animation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation_manual_transition_test.cpp
  LIBS brindle_ui)
