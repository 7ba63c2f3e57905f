# The main window and the settings store.
target_sources(kelvor_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp)
