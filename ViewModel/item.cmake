# The download item: its worker events and the functors that post them, the engine seam, and
# the item itself.
target_sources(brindle_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStateEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStateEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseResultEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/ParseResultEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InitializeResultEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/InitializeResultEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStateFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadStateFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseResultFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/ParseResultFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InitializeResultFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/InitializeResultFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadEngineDownloader.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadEngine.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileRevealer.h
  ${CMAKE_CURRENT_LIST_DIR}/FileRevealer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadItemViewModel.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadItemViewModel.cpp)
