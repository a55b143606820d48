brindle_add_qt_gtest(componentmodel_utility
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/utility_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utility_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utility_share_test.cpp
  LIBS brindle_ui)
