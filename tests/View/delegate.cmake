brindle_add_qt_gtest(view_delegate
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/delegate_test.cpp
  LIBS brindle_app brindle_resources)
