target_sources(brindle_feedback PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsRandom.h
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsRandom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsHit.h
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsHit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsRequest.h
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsTracker.h
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsTracker.cpp)
