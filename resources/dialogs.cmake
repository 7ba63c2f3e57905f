# Pictures of the busy window, the About box and the language flags. They are
# compiled into an object library whose objects go straight into every program
# linking kelvor_gui, so the resources are registered without any call.
add_library(kelvor_dialogs_resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/dialogs.qrc)
set_target_properties(kelvor_dialogs_resources PROPERTIES AUTORCC ON)
target_link_libraries(kelvor_dialogs_resources PRIVATE kelvor_options Qt6::Core)
target_link_libraries(kelvor_gui INTERFACE "$<TARGET_OBJECTS:kelvor_dialogs_resources>")
add_dependencies(kelvor_gui kelvor_dialogs_resources)

# Read-only files of the program: languages, help (the operator table is
# made by operators.cmake).
set(kelvor_dialogs_share_files ru.lng en.lng ua.lng Kelvor.html)
set(kelvor_dialogs_share_outputs)
foreach(file IN LISTS kelvor_dialogs_share_files)
  add_custom_command(
    OUTPUT ${KELVOR_SHARE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVOR_SHARE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/share/${file}
            ${KELVOR_SHARE_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/share/${file}
    COMMENT "Copying ${file} to the share folder")
  list(APPEND kelvor_dialogs_share_outputs ${KELVOR_SHARE_DIR}/${file})
endforeach()
add_custom_target(kelvor_dialogs_share ALL DEPENDS ${kelvor_dialogs_share_outputs})
set_property(GLOBAL APPEND PROPERTY KELVOR_BUNDLED_FILES ${kelvor_dialogs_share_outputs})
add_dependencies(kelvor_gui kelvor_dialogs_share)
