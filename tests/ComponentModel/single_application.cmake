# A stand-in program started by the tests as a first and a later instance.
add_executable(componentmodel_single_application_helper
  ${CMAKE_CURRENT_LIST_DIR}/single_application_helper.cpp)
target_link_libraries(componentmodel_single_application_helper PRIVATE brindle_ui)

brindle_add_qt_gtest(componentmodel_single_application
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/single_application_mailbox_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/single_application_process_test.cpp
  LIBS brindle_ui)
add_dependencies(componentmodel_single_application componentmodel_single_application_helper)
target_compile_definitions(componentmodel_single_application PRIVATE
  SINGLE_APPLICATION_HELPER="$<TARGET_FILE:componentmodel_single_application_helper>")
