# The program's translations: every *.ts source in this folder becomes a .qm file in the
# "translation" folder beside the executable, where start-up looks for it. The source catalogue
# is refreshed from the code by hand with the target update_translations.
file(GLOB brindle_ts_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.ts)
if(brindle_ts_files)
  set_source_files_properties(${brindle_ts_files} PROPERTIES
    OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/translation)
  qt5_add_translation(brindle_qm_files ${brindle_ts_files})
  add_custom_target(brindle_translations ALL DEPENDS ${brindle_qm_files})
endif()

add_custom_target(update_translations
  COMMAND Qt5::lupdate -locations none -no-obsolete -I ${CMAKE_SOURCE_DIR}
          ${CMAKE_SOURCE_DIR}/ComponentModel ${CMAKE_SOURCE_DIR}/Mvvm ${CMAKE_SOURCE_DIR}/Bindings
          ${CMAKE_SOURCE_DIR}/Animation ${CMAKE_SOURCE_DIR}/Widgets ${CMAKE_SOURCE_DIR}/Feedback
          ${CMAKE_SOURCE_DIR}/analytics ${CMAKE_SOURCE_DIR}/ViewModel ${CMAKE_SOURCE_DIR}/View
          ${CMAKE_SOURCE_DIR}/app
          -ts ${CMAKE_CURRENT_LIST_DIR}/reelwrightbasic.ts
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Refreshing the translation source from the code"
  VERBATIM)
