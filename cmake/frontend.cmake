# The web front end: npm installs it from its lock file, Vite builds it into the
# build tree, and tools/embed_assets compiles the result into vestrel_assets.

find_program(NPM_PROGRAM npm REQUIRED)

set(FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend/dist)
set(FRONTEND_INSTALLED ${FRONTEND_DIR}/node_modules/.package-lock.json)

# scripts/bootstrap installs the packages; the build does it too when the lock
# file is newer than the installed tree (fresh worktrees, changed dependencies),
# and finds nothing to do after a set-up that just installed them.
add_custom_command(OUTPUT ${FRONTEND_INSTALLED}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/npm-packages ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_DIR}/package-lock.json
  COMMENT "Installing the front end's packages"
  VERBATIM)

file(GLOB_RECURSE FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${FRONTEND_DIR}/src/* ${FRONTEND_DIR}/public/*)
list(FILTER FRONTEND_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(OUTPUT ${FRONTEND_DIST}/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FRONTEND_DIST}
  COMMAND ${NPM_PROGRAM} run --silent build -- --outDir ${FRONTEND_DIST} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_INSTALLED} ${FRONTEND_SOURCES}
    ${FRONTEND_DIR}/index.html ${FRONTEND_DIR}/package.json
    ${FRONTEND_DIR}/vite.config.ts ${FRONTEND_DIR}/tsconfig.json
  COMMENT "Building the front end"
  VERBATIM)

# The generator compiles the one source it shares with the program itself, so
# that embedding waits for no module library.
add_executable(embed_assets
  ${CMAKE_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/shell/script_hash.cpp)
target_include_directories(embed_assets PRIVATE ${VESTREL_INCLUDE_ROOTS}/platform)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(EMBEDDED_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(OUTPUT ${EMBEDDED_ASSETS_SOURCE}
  COMMAND embed_assets ${FRONTEND_DIST} ${EMBEDDED_ASSETS_SOURCE}
  DEPENDS embed_assets ${FRONTEND_DIST}/index.html
  COMMENT "Embedding the front end"
  VERBATIM)

# Linked only by the program and the tests and benchmarks of the embedded front
# end, so that nothing else waits for the front end's build.
add_library(vestrel_assets STATIC ${EMBEDDED_ASSETS_SOURCE})
target_link_libraries(vestrel_assets PUBLIC vestrel_context)

if(BUILD_TESTING)
  add_test(NAME frontend_unit
    COMMAND ${NPM_PROGRAM} test --silent
    WORKING_DIRECTORY ${FRONTEND_DIR})
  # Each front-end run is one ctest test that runs many, so its limit covers a
  # loaded 2-core machine: on the shared 8-core machine at a load average of
  # 50 the unit run took 160 s (170 s of CPU) and the sign-in run 150 s.
  set_tests_properties(frontend_unit PROPERTIES LABELS frontend TIMEOUT 900)

  # The browser tests serve the built page under the window's own policy.
  set(PAGE_POLICY ${CMAKE_BINARY_DIR}/frontend/page-policy.txt)
  add_executable(page_policy ${CMAKE_SOURCE_DIR}/tools/page_policy/page_policy.cpp)
  target_link_libraries(page_policy PRIVATE vestrel_assets)
  add_custom_command(OUTPUT ${PAGE_POLICY}
    COMMAND page_policy ${PAGE_POLICY}
    DEPENDS page_policy
    VERBATIM)
  add_custom_target(page_policy_file ALL DEPENDS ${PAGE_POLICY})

  # A group of browser tests (an npm script, narrowed to FILE when given) and
  # the check that every call it recorded decodes against the real command
  # table, so a wrong key fails here rather than in the window. PROPERTIES are
  # further test properties.
  find_program(CHROMIUM_PROGRAM chromium)
  function(frontend_browser_tests name script)
    cmake_parse_arguments(ARG "" "FILE" "PROPERTIES" ${ARGN})
    set(calls ${CMAKE_BINARY_DIR}/frontend/${name}-calls.jsonl)
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env
        FRONTEND_DIST=${FRONTEND_DIST} PAGE_POLICY=${PAGE_POLICY} BROWSER_CALLS=${calls}
        PAGE_POLICY_TOOL=$<TARGET_FILE:page_policy>
        CHROMIUM=${CHROMIUM_PROGRAM} VESTREL_INVOKE=$<TARGET_FILE:vestrel-invoke>
        ${NPM_PROGRAM} run --silent ${script} -- ${ARG_FILE}
      WORKING_DIRECTORY ${FRONTEND_DIR})
    set_tests_properties(${name} PROPERTIES LABELS frontend TIMEOUT 1200 FIXTURES_SETUP ${name}_calls ${ARG_PROPERTIES})
    add_test(NAME ${name}_calls_decode
      COMMAND sh -c "$0 --decode-only < $1" $<TARGET_FILE:vestrel-invoke> ${calls})
    set_tests_properties(${name}_calls_decode PROPERTIES LABELS frontend FIXTURES_REQUIRED ${name}_calls)
  endfunction()
  # A test per browser file, so that ctest runs them beside each other and
  # beside the native tests instead of one after another in one long test.
  file(GLOB BROWSER_TEST_FILES CONFIGURE_DEPENDS ${FRONTEND_DIR}/browser/*.browser.ts)
  foreach(file ${BROWSER_TEST_FILES})
    get_filename_component(file_name ${file} NAME)
    string(REGEX REPLACE "\\.browser\\.ts$" "" group ${file_name})
    frontend_browser_tests(frontend_browser_${group} test:browser FILE browser/${file_name})
  endforeach()
  # Sign-in against the account service's emulator (tests/auth_emulator).
  frontend_browser_tests(frontend_signin test:emulator PROPERTIES RESOURCE_LOCK auth_emulator)
endif()
