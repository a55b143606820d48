target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ExtendedButton.h
  ${CMAKE_CURRENT_LIST_DIR}/ExtendedButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HoverListView.h
  ${CMAKE_CURRENT_LIST_DIR}/HoverListView.cpp)
