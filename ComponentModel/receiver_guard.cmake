target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReceiverGuard.h
  ${CMAKE_CURRENT_LIST_DIR}/ReceiverGuard.cpp)
