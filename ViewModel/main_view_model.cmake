target_sources(brindle_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadListViewModel.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadListViewModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FinishedDownloadsFile.h
  ${CMAKE_CURRENT_LIST_DIR}/FinishedDownloadsFile.cpp)
target_sources(brindle_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainViewModel.h
  ${CMAKE_CURRENT_LIST_DIR}/MainViewModel.cpp)
