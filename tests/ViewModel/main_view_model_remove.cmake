# The main view model removing rows whose downloads run on the real queue.
brindle_add_qt_gtest(viewmodel_main_remove
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_remove_test.cpp
  LIBS brindle_app)
