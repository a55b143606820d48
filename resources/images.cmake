# The program's own images, compiled in under ":/image/".
target_sources(brindle_resources PRIVATE ${CMAKE_CURRENT_LIST_DIR}/images.qrc)
target_link_libraries(brindle_resources PUBLIC Qt5::Core)
