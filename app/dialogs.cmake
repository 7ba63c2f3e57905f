# Global settings and the INI reader (core); busy window, settings dialog and
# About box (GUI).
target_sources(kelvor_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IniFileReader.h ${CMAKE_CURRENT_LIST_DIR}/IniFileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.h ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp)
target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/U_frmProgress.h ${CMAKE_CURRENT_LIST_DIR}/U_frmProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/U_frmSettings.h ${CMAKE_CURRENT_LIST_DIR}/U_frmSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/U_frmAbout.h ${CMAKE_CURRENT_LIST_DIR}/U_frmAbout.cpp)
