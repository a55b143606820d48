# YouTube: page lookups, the video parser and the playlist reader, plus the pieces every site
# parser shares.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../parser_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playlist.cpp)
