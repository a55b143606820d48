# Service scripts against a scripted server, and the Megavideo parser against an imitation of
# the site under its real host names (RealHost suites, run through the isolated runner).
brindle_add_gtest(sdk_script_service_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_service_test.cpp
  LIBS larkspire_sdk)
brindle_add_gtest(sdk_megavideo_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/megavideo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/link_decoder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../qt_application.cpp
  LIBS sdk_fake_site)
target_compile_definitions(sdk_megavideo_test PRIVATE
  FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
