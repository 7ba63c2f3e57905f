# The main window's pictures: side bar, folder tree, copy buttons, window icon.
# The library's users call Q_INIT_RESOURCE(main) (the main window does).
target_sources(kelvor_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main.qrc)
