# The main window and the settings store.
target_sources(kelvor_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Snapshot.h ${CMAKE_CURRENT_LIST_DIR}/Snapshot.cpp)
target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationSetup.h ${CMAKE_CURRENT_LIST_DIR}/ApplicationSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridLayout.h ${CMAKE_CURRENT_LIST_DIR}/GridLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/U_frmMain.h ${CMAKE_CURRENT_LIST_DIR}/U_frmMain.cpp)
