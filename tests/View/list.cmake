brindle_add_qt_gtest(view_list
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/list_test.cpp
  LIBS brindle_app)
