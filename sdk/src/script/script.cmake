# The script layer: service scripts run in a QtScript engine.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Script)

target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KSScriptCreate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KSQtScript.cpp)
target_link_libraries(larkspire_sdk PUBLIC Qt5::Core Qt5::Script)
