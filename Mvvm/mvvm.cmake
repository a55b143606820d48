target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Factory.h
  ${CMAKE_CURRENT_LIST_DIR}/Factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/Dialog.cpp)
