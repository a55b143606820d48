# The main window's form; AUTOUIC makes ui_MainView.h (class Ui::MainView) from it.
target_sources(brindle_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainView.ui)
