brindle_add_qt_gtest(bindings_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bindings_test_objects.h
    ${CMAKE_CURRENT_LIST_DIR}/bindings_binding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bindings_button_action_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bindings_signal_blocker_test.cpp
  LIBS brindle_ui)
