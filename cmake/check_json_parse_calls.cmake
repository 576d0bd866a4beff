# Fails when a source under src/ or tools/ parses JSON text other than through
# core::json_parse, whose parse refuses nesting too deep to copy or dump safely.
# Run by ctest (test json_parse_calls) with -DROOT=<repository root>.

cmake_minimum_required(VERSION 3.25)

# The files that may call the JSON library's own parser, each with why.
set(allowed
  # The depth-limited parse itself.
  src/core/json_parse.cpp
  # A SAX pass that builds no value, only to find where a fixture stops being JSON.
  src/platform/desktop/simulated/fixture_reading.cpp
  # The simulated desktop's user scripts: still on their own reader.
  src/platform/desktop/simulated/user_script.cpp
)

# A call of a JSON type's parse (json::parse, Json::parse, ordered_json::parse,
# basic_json<...>::parse) or of one of its other readers.
set(call "(json|Json|basic_json<[^>]*>)[ \t]*::[ \t]*(parse|sax_parse|from_cbor|from_msgpack|from_ubjson|from_bjdata|from_bson)[ \t]*\\(")

set(violations "")
file(GLOB_RECURSE files ${ROOT}/src/*.hpp ${ROOT}/src/*.cpp ${ROOT}/tools/*.hpp ${ROOT}/tools/*.cpp)
foreach(file ${files})
  file(RELATIVE_PATH path ${ROOT} ${file})
  if(path IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${file} lines REGEX "${call}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND violations "  ${path}: ${line}\n")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "JSON parsed past core::json_parse (use core::json_parse::parse or parse_or_discarded):\n${violations}")
endif()
