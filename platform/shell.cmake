target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.h ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.h ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.cpp)
