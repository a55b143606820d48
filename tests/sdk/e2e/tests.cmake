# The engine end to end: a pasted address through the parse front end, the choice of stream and
# the media downloader into a file, against each site's imitation under its real host names
# (RealHost suites, run through the isolated runner). The imitations are the site parsers' own.
get_filename_component(e2e_downloader_dir ${CMAKE_CURRENT_LIST_DIR}/../downloader ABSOLUTE)
brindle_add_gtest(sdk_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/stream_choice_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../qt_application.cpp
  LIBS sdk_fake_site)
target_compile_definitions(sdk_e2e_test PRIVATE DOWNLOADER_DIR="${e2e_downloader_dir}")
