# The Qt side of the program: one library per subsystem, each made of folders.
#   brindle_ui        subsystem 4: ComponentModel/ Mvvm/ Bindings/ Animation/ Widgets/
#   brindle_feedback  subsystem 5 (Qt side): analytics/ Feedback/
#   brindle_app       subsystem 6: ViewModel/ View/
#   brindle_resources the images under ":/image/" (an object library: link it directly into
#                     every executable that shows them, so their registration is kept)
# A folder's sources are listed in the folder's own *.cmake fragments, which call
# target_sources() on their library; every fragment of a folder is included here.

function(brindle_include_fragments dir)
  file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cmake)
  list(SORT fragments)
  foreach(fragment IN LISTS fragments)
    include(${fragment})
  endforeach()
endfunction()

add_library(brindle_ui STATIC)
target_include_directories(brindle_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(brindle_ui PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Xml)
foreach(dir ComponentModel Mvvm Bindings Animation Widgets)
  brindle_include_fragments(${dir})
endforeach()

add_library(brindle_feedback STATIC)
target_link_libraries(brindle_feedback PUBLIC brindle_ui larkspire_sdk urdl Qt5::Concurrent)
foreach(dir analytics Feedback)
  brindle_include_fragments(${dir})
endforeach()

add_library(brindle_resources OBJECT)
brindle_include_fragments(resources)

add_library(brindle_app STATIC)
target_link_libraries(brindle_app PUBLIC brindle_feedback brindle_ui larkspire_sdk Qt5::DBus)
foreach(dir ViewModel View)
  brindle_include_fragments(${dir})
endforeach()

# The program itself and its translations.
brindle_include_fragments(app)
brindle_include_fragments(translation)

# A library whose folders hold no sources yet still has to build.
foreach(lib brindle_ui brindle_feedback brindle_app)
  get_target_property(lib_sources ${lib} SOURCES)
  if(NOT lib_sources)
    target_sources(${lib} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
endforeach()
