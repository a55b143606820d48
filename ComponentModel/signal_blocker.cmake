target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SignalBlocker.h
  ${CMAKE_CURRENT_LIST_DIR}/SignalBlocker.cpp)
