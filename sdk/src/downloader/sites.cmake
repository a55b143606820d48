# Site parsers other than YouTube: Metacafe, XNXX, Vimeo, Dailymotion and Facebook.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/metacafe/metacafe_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xnxx/xnxx_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vimeo/vimeo_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dailymotion/dailymotion_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/facebook/facebook_parser.cpp)
