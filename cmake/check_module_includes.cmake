# Fails when a file under src/<folder>/ includes a header of a folder that
# <folder> may not include. Run by ctest (test module_includes) with
#   -DSOURCE_DIR=<src> -DDEPENDENCIES=<build>/module_dependencies.cmake
# the second file listing, per folder, the folders it may include.

cmake_minimum_required(VERSION 3.25)

include(${DEPENDENCIES})

set(violations "")
foreach(module ${VESTREL_MODULES})
  if(NOT DEFINED VESTREL_ALLOWED_${module})
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${module}/*.hpp ${SOURCE_DIR}/${module}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/[^\"]*\".*$" "\\1" target "${line}")
      if(target IN_LIST VESTREL_MODULES AND NOT target IN_LIST VESTREL_ALLOWED_${module})
        string(REGEX REPLACE "^[^\"]*(\"[^\"]*\").*$" "\\1" header "${line}")
        file(RELATIVE_PATH path ${SOURCE_DIR} ${file})
        list(JOIN VESTREL_ALLOWED_${module} ", " allowed)
        string(APPEND violations "  src/${path} includes ${header}; ${module} may include ${allowed}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the module direction (src/CMakeLists.txt lists it):\n${violations}")
endif()
