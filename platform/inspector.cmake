# The inspector: a two-column property grid over an item model of its rows.
target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InspectorRow.h ${CMAKE_CURRENT_LIST_DIR}/InspectorRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorModel.h ${CMAKE_CURRENT_LIST_DIR}/InspectorModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorDelegate.h ${CMAKE_CURRENT_LIST_DIR}/InspectorDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InspectorPopup.h ${CMAKE_CURRENT_LIST_DIR}/InspectorPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Inspector.h ${CMAKE_CURRENT_LIST_DIR}/Inspector.cpp)
