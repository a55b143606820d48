# The notification feed reader.
target_sources(larkspire_sdk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/notification.cpp)
