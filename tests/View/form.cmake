brindle_add_qt_gtest(view_form
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_images_test.cpp
  LIBS brindle_ui brindle_resources)
# The form under test is the program's own.
set_property(TARGET view_form APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/View)
