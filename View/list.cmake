target_sources(brindle_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadListModel.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectionModel.h
  ${CMAKE_CURRENT_LIST_DIR}/SelectionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadItemDelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadItemDelegate.cpp)
