brindle_add_qt_gtest(viewmodel_main_file
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_file_test.cpp
  LIBS brindle_app)
brindle_add_qt_gtest(viewmodel_main
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_test.cpp
  LIBS brindle_app brindle_resources)
