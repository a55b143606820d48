target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InstanceMailbox.h
  ${CMAKE_CURRENT_LIST_DIR}/InstanceMailbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleApplication.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleApplication.cpp)
