target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.h ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.h ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActionList.h ${CMAKE_CURRENT_LIST_DIR}/ActionList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusyCursor.h ${CMAKE_CURRENT_LIST_DIR}/BusyCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EdgeSplitter.h ${CMAKE_CURRENT_LIST_DIR}/EdgeSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeadingLabel.h ${CMAKE_CURRENT_LIST_DIR}/HeadingLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelStatusBar.h ${CMAKE_CURRENT_LIST_DIR}/PanelStatusBar.cpp)
