# Copies the runtime support files beside the executables (cmake -P, SRC and DST given).
# The settings file holds what the user changed (recent files, autosave): it is written
# only when the build folder has none yet.
file(COPY ${SRC}/ DESTINATION ${DST}
  PATTERN CMakeLists.txt EXCLUDE
  PATTERN sysconfig.json EXCLUDE)
if(NOT EXISTS ${DST}/config/sysconfig.json)
  file(COPY ${SRC}/config/sysconfig.json DESTINATION ${DST}/config)
endif()
# The folder where the user puts SHX fonts (none come with the program).
file(MAKE_DIRECTORY ${DST}/fonts)
