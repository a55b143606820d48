# The advertisement and notification services with their events and callbacks.
target_sources(brindle_feedback PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AdvertisementInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/AdvertisementEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/AdvertisementEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdvertisementFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/AdvertisementFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Advertisement.h
  ${CMAKE_CURRENT_LIST_DIR}/Advertisement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionCompare.h
  ${CMAKE_CURRENT_LIST_DIR}/VersionCompare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationEvent.h
  ${CMAKE_CURRENT_LIST_DIR}/NotificationEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationFunctor.h
  ${CMAKE_CURRENT_LIST_DIR}/NotificationFunctor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Notification.h
  ${CMAKE_CURRENT_LIST_DIR}/Notification.cpp)
