# Download jobs, the queue and the transfers behind them.
target_sources(larkspire_sdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/download_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_downloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_downloader_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_downloader_simple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_downloader_multi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_service_provider.cpp)
