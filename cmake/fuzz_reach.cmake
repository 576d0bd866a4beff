# The fuzz build compiles only the sources of src/ that its targets reach, not
# whole module libraries: a module library there holds the reached part of its
# folder, and each target links the module libraries as the program does.
#
# A source is reached when a fuzz target's sources include, directly or through
# other reached files, a header of the same name beside it (`a/b.hpp` reaches
# `a/b.cpp`). A source with no header of its own name defines what other headers
# of its folder declare, so it is reached with any header of its folder.
# Includes are followed as the compiler resolves them: beside the including
# file, then from src/, tests/ and tests/fuzz/.
#
#   vestrel_fuzz_reached(<out> <source>...)  the given module sources that the
#                                            fuzz targets reach
#
# The fuzz targets are declared before the modules (the top-level
# CMakeLists.txt adds tests/fuzz first), each recorded in the global property
# VESTREL_FUZZ_TARGETS. Every file the walk reads reconfigures the build when
# it changes, so an edited include moves the reach with it.

set(VESTREL_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/empty_module.cpp)
file(CONFIGURE OUTPUT ${VESTREL_EMPTY_SOURCE} CONTENT "// A module none of the fuzz targets reach.\n")

function(vestrel_fuzz_reach_walk)
  set(roots ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/fuzz)
  # Sources without a header of their own name, listed under their folder.
  file(GLOB_RECURSE program_sources ${PROJECT_SOURCE_DIR}/src/*.cpp)
  vestrel_module_sources_only(program_sources)
  foreach(source ${program_sources})
    string(REGEX REPLACE "\\.cpp$" ".hpp" header ${source})
    if(NOT EXISTS ${header})
      get_filename_component(folder ${source} DIRECTORY)
      set_property(GLOBAL APPEND PROPERTY VESTREL_FUZZ_FOLDER_SOURCES_${folder} ${source})
    endif()
  endforeach()

  set(pending "")
  get_property(targets GLOBAL PROPERTY VESTREL_FUZZ_TARGETS)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      list(APPEND pending ${source})
    endforeach()
  endforeach()

  set(seen "")
  while(pending)
    list(POP_FRONT pending file)
    get_property(known GLOBAL PROPERTY VESTREL_FUZZ_REACHED_${file} SET)
    if(known)
      continue()
    endif()
    set_property(GLOBAL PROPERTY VESTREL_FUZZ_REACHED_${file} TRUE)
    list(APPEND seen ${file})
    get_filename_component(here ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
      foreach(root ${here} ${roots})
        if(EXISTS ${root}/${name} AND NOT IS_DIRECTORY ${root}/${name})
          get_filename_component(header ${root}/${name} ABSOLUTE)
          list(APPEND pending ${header})
          string(REGEX REPLACE "\\.hpp$" ".cpp" own_source ${header})
          if(NOT own_source STREQUAL header AND EXISTS ${own_source})
            list(APPEND pending ${own_source})
          endif()
          get_filename_component(folder ${header} DIRECTORY)
          get_property(folder_sources GLOBAL PROPERTY VESTREL_FUZZ_FOLDER_SOURCES_${folder})
          list(APPEND pending ${folder_sources})
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY VESTREL_FUZZ_WALKED TRUE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seen})
endfunction()

function(vestrel_fuzz_reached out)
  get_property(walked GLOBAL PROPERTY VESTREL_FUZZ_WALKED)
  if(NOT walked)
    vestrel_fuzz_reach_walk()
  endif()
  set(kept "")
  foreach(source ${ARGN})
    get_property(reached GLOBAL PROPERTY VESTREL_FUZZ_REACHED_${source})
    if(reached)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
