# The program: everything above the CAD core, as one library the executable and the tests link.
set(MORVA_PROGRAM_DIRS common db xmlconfig booth panel net view widgets app)
morva_glob_sources(MORVA_SOURCES DIRS ${MORVA_PROGRAM_DIRS})
list(FILTER MORVA_SOURCES EXCLUDE REGEX "/app/main\\.cpp$")
file(GLOB_RECURSE MORVA_UI CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/*.ui)
list(FILTER MORVA_UI EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/(build|tests|cad)/")

if(NOT TARGET cadgsqt)
  add_library(cadgsqt INTERFACE)
  target_link_libraries(cadgsqt INTERFACE cad)
endif()

add_library(morvalib STATIC ${MORVA_SOURCES} ${MORVA_UI})
target_include_directories(morvalib PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(morvalib PUBLIC cad cadgsqt
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::OpenGL Qt6::OpenGLWidgets Qt6::PrintSupport Qt6::Network Qt6::Xml
  GEOS::geos_c JsonCpp::JsonCpp OpenGL::GL OpenSSL::Crypto)
set_target_properties(morvalib PROPERTIES AUTOMOC ON AUTOUIC ON)
morva_target_defaults(morvalib)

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
