# The program: start-up around the application library.
add_library(brindle_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Config.h
  ${CMAKE_CURRENT_LIST_DIR}/Startup.h
  ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.h
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp)
target_include_directories(brindle_startup PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brindle_startup PUBLIC brindle_ui Qt5::Core)

if(EXISTS ${CMAKE_SOURCE_DIR}/View/main_view.cmake)
  add_executable(brindle-clipper ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(brindle-clipper PRIVATE brindle_startup brindle_app brindle_resources)
  set_target_properties(brindle-clipper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
