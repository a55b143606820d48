target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BindingMode.h
  ${CMAKE_CURRENT_LIST_DIR}/Converter.h
  ${CMAKE_CURRENT_LIST_DIR}/Converter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Binding.h
  ${CMAKE_CURRENT_LIST_DIR}/Binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ButtonActionBinding.h
  ${CMAKE_CURRENT_LIST_DIR}/ButtonActionBinding.cpp)
