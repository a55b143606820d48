brindle_add_qt_gtest(analytics_hit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analytics_hit_test.cpp
  LIBS brindle_feedback)
brindle_add_qt_gtest(analytics_tracker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analytics_tracker_test.cpp
  LIBS brindle_feedback)
