# Fails when a source under src/ or tools/ parses JSON text other than through
# core::json_parse, whose parse refuses nesting too deep to copy or dump safely.
# Run by ctest (test json_parse_calls) with -DROOT=<repository root>.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_calls.cmake)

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

vestrel_calls_outside(${ROOT} "${call}" "${allowed}" violations)

if(violations)
  message(FATAL_ERROR "JSON parsed past core::json_parse (use core::json_parse::parse or parse_or_discarded):\n${violations}")
endif()
