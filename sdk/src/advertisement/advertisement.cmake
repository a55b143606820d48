# The advertisement feed reader: filters, weighted draw and the feed thread.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rand48.cpp
  ${CMAKE_CURRENT_LIST_DIR}/provider.cpp)
