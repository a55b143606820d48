brindle_add_qt_gtest(componentmodel_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/core_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/core_signal_args_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_notify_list_test.cpp
  LIBS brindle_ui)
target_sources(componentmodel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/core_notify_selection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_progress_test.cpp)
target_sources(componentmodel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/core_meta_object_map_test.cpp)
