target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ManualTransitionEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/ManualTransitionEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManualTransition.h
  ${CMAKE_CURRENT_LIST_DIR}/ManualTransition.cpp)
