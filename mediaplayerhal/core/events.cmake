# Middleware events, their translation and the notification thread.
list(APPEND LQMP_EVENTS_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/LqMediaMsg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LqMediaMsgHandle.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LqMediaEvent.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LqMediaEventTable.cpp)
