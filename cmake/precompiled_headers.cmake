# Precompiled headers: the standard and outside headers nearly every source
# includes, compiled once per kind and reused by every target of that kind (the
# targets share their compile flags; only their include roots differ, which a
# precompiled header does not depend on).
#
#   vestrel_precompile(<target> MODULE)      a module library
#   vestrel_precompile(<target> MODULE_PIC)  position-independent objects of a module
#                                            (a header of their own: -fPIC differs)
#   vestrel_precompile(<target> STORE)       a module library that uses SQLiteCpp
#   vestrel_precompile(<target> TEST)        a test program or the test support

set(VESTREL_PCH_COMMON
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <span> <string> <string_view> <utility> <vector>
  <fmt/format.h> <spdlog/logger.h> <nlohmann/json.hpp>)

function(vestrel_precompile target kind)
  if(kind STREQUAL "MODULE")
    set(owner vestrel_core)
    set(headers ${VESTREL_PCH_COMMON})
  elseif(kind STREQUAL "MODULE_PIC")
    set(owner ${target})
    set(headers ${VESTREL_PCH_COMMON})
  elseif(kind STREQUAL "STORE")
    set(owner vestrel_configuration)
    set(headers ${VESTREL_PCH_COMMON} <SQLiteCpp/Database.h> <SQLiteCpp/Statement.h>)
  elseif(kind STREQUAL "TEST")
    set(owner vestrel_test_support)
    set(headers ${VESTREL_PCH_COMMON} <gtest/gtest.h> <gmock/gmock.h>)
  else()
    message(FATAL_ERROR "vestrel_precompile: unknown kind ${kind}")
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
