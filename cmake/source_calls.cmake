# Finds the lines of sources under src/ and tools/ that match a call pattern,
# for the checks that hold a kind of call to the one place made for it
# (cmake/check_json_parse_calls.cmake, cmake/check_text_cut_calls.cmake).
#
#   vestrel_calls_outside(${ROOT} "${call}" "${allowed}" violations)
#
# `violations` is set to one "  path: line" line per match outside the files
# `allowed` names (paths from the repository root).

function(vestrel_calls_outside root call allowed result)
  set(found "")
  file(GLOB_RECURSE files ${root}/src/*.hpp ${root}/src/*.cpp ${root}/tools/*.hpp ${root}/tools/*.cpp)
  foreach(file ${files})
    file(RELATIVE_PATH path ${root} ${file})
    if(path IN_LIST allowed)
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "${call}")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      string(APPEND found "  ${path}: ${line}\n")
    endforeach()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()
