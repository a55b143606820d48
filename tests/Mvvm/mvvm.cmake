brindle_add_qt_gtest(mvvm_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mvvm_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/mvvm_test_views.h
    ${CMAKE_CURRENT_LIST_DIR}/mvvm_test_views.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mvvm_factory_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mvvm_dialog_test.cpp
  LIBS brindle_ui)
