# The real program end to end: started in a private X server inside the isolated runner (its own
# network, mount and IPC namespaces), driven with xclip and xdotool against the imitated sites, the
# maker's server and the analytics collector. The harness always builds; the test is registered
# once the program's target exists.
get_filename_component(app_e2e_downloader_dir ${CMAKE_CURRENT_LIST_DIR}/../sdk/downloader ABSOLUTE)
add_executable(app_e2e_test
  ${CMAKE_CURRENT_LIST_DIR}/e2e/desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/desktop.hpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/program_fixture.hpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/program_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/history_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/names_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/questions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/rows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e/transfer_files_test.cpp)
target_link_libraries(app_e2e_test PRIVATE sdk_fake_site test_support GTest::gtest
                                           GTest::gtest_main)
if(TARGET brindle-clipper)
  set(app_e2e_program $<TARGET_FILE:brindle-clipper>)
else()
  set(app_e2e_program "")
endif()
target_compile_definitions(app_e2e_test PRIVATE
  PROGRAM_PATH="${app_e2e_program}"
  DOWNLOADER_DIR="${app_e2e_downloader_dir}"
  FAKE_BIN_DIR="${CMAKE_CURRENT_LIST_DIR}/e2e/bin"
  OUTPUT_DIR="${CMAKE_BINARY_DIR}/app-e2e")

if(TARGET brindle-clipper)
  add_dependencies(app_e2e_test brindle-clipper)
  add_test(NAME app_e2e_test.RealHost
    COMMAND ${BRINDLE_ISOLATED_RUN} $<TARGET_FILE:app_e2e_test>)
  set_tests_properties(app_e2e_test.RealHost PROPERTIES TIMEOUT 400)
endif()
