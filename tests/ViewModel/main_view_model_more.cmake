# The main view model: its road on the real engine under the sites' real host names (one road
# per executable), the advertisement strip's state and texts, message boxes that show outside
# text, and saves that fail even for the superuser.
get_filename_component(main_road_fixtures ${CMAKE_CURRENT_LIST_DIR}/../sdk/downloader ABSOLUTE)
brindle_add_qt_gtest(viewmodel_main_road
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_road_support.h
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_road_test.cpp
  LIBS brindle_app brindle_resources sdk_fake_site)
target_compile_definitions(viewmodel_main_road PRIVATE ROAD_FIXTURES="${main_road_fixtures}")
brindle_add_qt_gtest(viewmodel_main_ad
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_ad_test.cpp
  LIBS brindle_app brindle_resources)
brindle_add_qt_gtest(viewmodel_main_save
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_save_test.cpp
  LIBS brindle_app)
brindle_add_qt_gtest(viewmodel_main_playlist
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_road_support.h
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_playlist_test.cpp
  LIBS brindle_app brindle_resources sdk_fake_site)
target_compile_definitions(viewmodel_main_playlist PRIVATE ROAD_FIXTURES="${main_road_fixtures}")
# "Change folder" through the real chooser and box: a folder that takes no files is refused.
brindle_add_qt_gtest(viewmodel_main_folder
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/main_view_model_folder_test.cpp
  LIBS brindle_app)
