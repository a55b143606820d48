# The guarded fetch and XML reading shared by the advertisement and notification feeds.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/guarded_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feed_fetch.cpp)
