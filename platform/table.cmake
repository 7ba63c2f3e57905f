# The in-memory table and its binary file (core), its item model and card
# delegate (gui).
target_sources(kelvor_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MemTable.h ${CMAKE_CURRENT_LIST_DIR}/MemTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemTableRecord.h
  ${CMAKE_CURRENT_LIST_DIR}/MemTableFile.cpp)
target_sources(kelvor_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MemTableModel.h ${CMAKE_CURRENT_LIST_DIR}/MemTableModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemTableCardDelegate.h ${CMAKE_CURRENT_LIST_DIR}/MemTableCardDelegate.cpp)
