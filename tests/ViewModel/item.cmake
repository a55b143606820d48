# The download item: its worker events and functors, the item through its engine seam, and the
# item on the real engine against fake sites (unit cases on 127.0.0.1, RealHost cases under the
# sites' real host names).
brindle_add_qt_gtest(viewmodel_item
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/item_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/item_events_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/item_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/item_reveal_test.cpp
  LIBS brindle_app)

get_filename_component(item_sdk_fixtures ${CMAKE_CURRENT_LIST_DIR}/../sdk/downloader ABSOLUTE)
brindle_add_qt_gtest(viewmodel_item_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/item_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/item_engine_test.cpp
  LIBS brindle_app sdk_fake_site)
target_compile_definitions(viewmodel_item_engine PRIVATE ITEM_FIXTURES="${item_sdk_fixtures}")
