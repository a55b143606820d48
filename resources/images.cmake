# The program's own images, compiled in under ":/image/".
target_sources(brindle_resources PRIVATE ${CMAKE_CURRENT_LIST_DIR}/images.qrc)
target_link_libraries(brindle_resources PUBLIC Qt5::Core)

# The program that drew them; built only on request, when a picture is to change.
add_executable(brindle_draw_images EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/draw/draw_images.cpp)
target_link_libraries(brindle_draw_images PRIVATE Qt5::Gui)
