# The advertisement and notification services, against the fake maker server.
brindle_add_qt_gtest(feedback_advertisement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdvertisementTest.cpp
  LIBS brindle_feedback)
brindle_add_qt_gtest(feedback_notification_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotificationTest.cpp
  LIBS brindle_feedback)
