# The program, one library per folder above the CAD core (cmake/Morva.cmake: morva_layer);
# morvalib (app/) is the top that the executable, the tests and the tools link.
morva_layer(mvcommon DIRS common LINKS cadge cadcm LIBS Qt6::Core Qt6::Gui JsonCpp::JsonCpp)
morva_layer(mvwidgets DIRS widgets LINKS mvcommon LIBS Qt6::Widgets)
morva_layer(mvxmlconfig DIRS xmlconfig LIBS Qt6::Core Qt6::Gui Qt6::Xml)
morva_layer(mvdb DIRS db LINKS mvcommon caddb LIBS GEOS::geos_c)
morva_layer(mvview DIRS view LINKS mvdb mvwidgets cadgsqt)
morva_layer(mvbooth DIRS booth LINKS mvdb mvxmlconfig cadgs caddwg)
morva_layer(mvnet DIRS net LINKS mvbooth mvwidgets LIBS Qt6::Network OpenSSL::Crypto)
morva_layer(mvpanel DIRS panel LINKS mvbooth mvview mvwidgets)
morva_layer(mvboothui DIRS booth/ui LINKS mvpanel mvnet)
morva_layer(morvalib DIRS app LINKS mvboothui LIBS Qt6::PrintSupport)
foreach(t mvcommon mvwidgets mvxmlconfig mvdb mvview mvbooth mvnet mvpanel mvboothui morvalib)
  set_target_properties(${t} PROPERTIES AUTOMOC ON AUTOUIC ON)
  morva_target_defaults(${t})
endforeach()

# Embedded resources: the toolbar icons and the Chinese translation (":/cn.qm").
file(GLOB MORVA_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/images/*.png)
if(MORVA_ICONS)
  qt_add_resources(morvalib "morva_icons" PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/resources
    OPTIONS -no-compress FILES ${MORVA_ICONS})
endif()
# The shipped booth style sheet, built in as ":/config/style.xml" for when the support
# folder's copy cannot be read.
qt_add_resources(morvalib "morva_styles" PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/support
  FILES ${CMAKE_SOURCE_DIR}/support/config/style.xml)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/cn.ts)
  qt_add_translations(morvalib TS_FILES ${CMAKE_SOURCE_DIR}/resources/cn.ts RESOURCE_PREFIX "/")
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/app/main.cpp)
  add_executable(morva ${CMAKE_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(morva PRIVATE morvalib)
  set_target_properties(morva PROPERTIES AUTOMOC ON)
  add_dependencies(morva support_files)
  morva_target_defaults(morva)
endif()
