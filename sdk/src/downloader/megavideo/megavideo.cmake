# Service scripts and the Megavideo parser, whose stream links a service script decodes.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../script_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/megavideo_parser.cpp)
target_link_libraries(larkspire_sdk PUBLIC Boost::thread)
