# Start-up without a window: the settings it writes, the catalogues it loads, the termination
# signals it turns into a normal teardown; and (RealHost) starts of the built program.
qt5_add_translation(startup_test_qm ${CMAKE_CURRENT_LIST_DIR}/data/catalogue_de.ts)
add_custom_target(startup_test_catalogue DEPENDS ${startup_test_qm})
brindle_add_qt_gtest(app_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  LIBS brindle_startup)
add_dependencies(app_startup_test startup_test_catalogue)
target_compile_definitions(app_startup_test PRIVATE
  TEST_CATALOGUE="${CMAKE_CURRENT_BINARY_DIR}/catalogue_de.qm")
if(TARGET brindle-clipper)
  # The real program, started by the RealHost cases.
  add_dependencies(app_startup_test brindle-clipper)
  target_compile_definitions(app_startup_test PRIVATE
    BRINDLE_PROGRAM="$<TARGET_FILE:brindle-clipper>")
endif()
