target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SignalArgs.h
  ${CMAKE_CURRENT_LIST_DIR}/SignalArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyChangedSignalArgs.h
  ${CMAKE_CURRENT_LIST_DIR}/PropertyChangedSignalArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectionChangedSignalArgs.h
  ${CMAKE_CURRENT_LIST_DIR}/SelectionChangedSignalArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListChangedSignalArgs.h
  ${CMAKE_CURRENT_LIST_DIR}/ListChangedSignalArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetaTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/MetaTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyObject.h
  ${CMAKE_CURRENT_LIST_DIR}/NotifyObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyList.h
  ${CMAKE_CURRENT_LIST_DIR}/NotifyList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IXmlSerializable.h
  ${CMAKE_CURRENT_LIST_DIR}/IXmlSerializable.cpp)
target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NotifySelection.h
  ${CMAKE_CURRENT_LIST_DIR}/NotifySelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.h
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp)
target_sources(brindle_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MetaObjectMap.h
  ${CMAKE_CURRENT_LIST_DIR}/MetaObjectMap.cpp)
