# The confinement helper's protocol: the number by which the program and the
# helper know they fit each other (core/confine_protocol.hpp). It is the hash of
# the helper's own sources (their names beneath src/ and their contents), so it
# changes when they change and only then: a build of another version of the
# program whose helper is the same answers the same number.
#
# Included, it names those sources; run as a script it writes the source file:
#   cmake -DSOURCE_DIR=src -DOUTPUT=confine_protocol.cpp -P confine_protocol.cmake
set(CONFINE_HELPER_SOURCES startup/confine_main.cpp startup/confine_socket_filter.cpp
  startup/confine_socket_filter.hpp startup/confine_descendants.cpp startup/confine_descendants.hpp startup/confine_view.cpp startup/confine_view.hpp
  core/landlock.cpp core/landlock.hpp core/boundary_report.hpp)

if(CMAKE_SCRIPT_MODE_FILE)
  set(text "")
  foreach(source IN LISTS CONFINE_HELPER_SOURCES)
    file(READ ${SOURCE_DIR}/${source} content HEX)
    string(APPEND text "${source}\n${content}\n")
  endforeach()
  string(SHA256 hash "${text}")
  string(SUBSTRING ${hash} 0 16 protocol)
  file(WRITE ${OUTPUT}.new "#include \"core/confine_protocol.hpp\"

namespace core {

std::string_view confine_protocol() { return \"${protocol}\"; }

}  // namespace core
")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
  file(REMOVE ${OUTPUT}.new)
endif()
