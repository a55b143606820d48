target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Utility.h
  ${CMAKE_CURRENT_LIST_DIR}/Utility.cpp)
