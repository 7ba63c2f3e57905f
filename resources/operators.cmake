# The operator table "operators.ini": the names kept by hand in
# share/operators-ru.ini, then every GSM network code of Debian's
# mobile-broadband-provider-info, written by a small tool at build time.
set(KELVOR_PROVIDERS_XML /usr/share/mobile-broadband-provider-info/serviceproviders.xml
  CACHE FILEPATH "serviceproviders.xml of mobile-broadband-provider-info: the network codes of the operator table")
# Without the database the table would be a few dozen names: stop here rather
# than ship that quietly.
if(NOT EXISTS "${KELVOR_PROVIDERS_XML}")
  message(FATAL_ERROR
    "The operator table is made from ${KELVOR_PROVIDERS_XML}, which does not exist.\n"
    "Install the Debian package mobile-broadband-provider-info (scripts/install-deps does), "
    "or point KELVOR_PROVIDERS_XML at a copy of serviceproviders.xml "
    "(cmake -DKELVOR_PROVIDERS_XML=/path/to/serviceproviders.xml).")
endif()

add_executable(kelvor-operator-table
  ${CMAKE_CURRENT_LIST_DIR}/tools/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/OperatorTable.h ${CMAKE_CURRENT_LIST_DIR}/tools/OperatorTable.cpp)
# The program's own INI reader reads the hand-kept table, as the program does.
target_link_libraries(kelvor-operator-table PRIVATE kelvor_core)

set(kelvor_operators_hand_kept ${CMAKE_CURRENT_LIST_DIR}/share/operators-ru.ini)
add_custom_command(
  OUTPUT ${KELVOR_SHARE_DIR}/operators.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVOR_SHARE_DIR}
  COMMAND kelvor-operator-table ${kelvor_operators_hand_kept} ${KELVOR_PROVIDERS_XML}
          ${KELVOR_SHARE_DIR}/operators.ini
  DEPENDS kelvor-operator-table ${kelvor_operators_hand_kept} ${KELVOR_PROVIDERS_XML}
  COMMENT "Making the operator table operators.ini"
  VERBATIM)
add_custom_target(kelvor_operators_table ALL DEPENDS ${KELVOR_SHARE_DIR}/operators.ini)
set_property(GLOBAL APPEND PROPERTY KELVOR_BUNDLED_FILES ${KELVOR_SHARE_DIR}/operators.ini)
add_dependencies(kelvor_gui kelvor_operators_table)
