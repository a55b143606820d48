# Host lookups of the transfers. A process of its own: it stands in for the system's getaddrinfo.
brindle_add_gtest(sdk_transfer_resolve_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_resolve_test.cpp
  LIBS larkspire_sdk)
