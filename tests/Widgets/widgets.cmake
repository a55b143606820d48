brindle_add_qt_gtest(widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/widgets_test_style.h
    ${CMAKE_CURRENT_LIST_DIR}/widgets_extended_button_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets_hover_list_view_test.cpp
  LIBS brindle_ui)
