# vestrel_module(<folder> [DEPENDS <folder>...] [PUBLIC <target>...] [PRIVATE <target>...])
#
# Makes the top-level folder src/<folder> the static library vestrel_<folder>,
# linked to the module libraries of the folders it may include (DEPENDS) and to
# outside libraries (PUBLIC when its headers expose them). A library sees only
# the headers of its own folder and of the folders it links, directly or through
# them: each folder gets an include root of its own in the build tree, holding
# nothing but a link to the folder. An include against the direction therefore
# fails to compile, and a call against it fails to link.
#
# A folder that does not exist is skipped; a module that depends on it depends
# on the skipped folder's own DEPENDS instead, so the list can name a folder
# before it is added.

set(VESTREL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

function(vestrel_module folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC;PRIVATE" ${ARGN})
  set_property(GLOBAL PROPERTY VESTREL_MODULE_DEPENDS_${folder} "${ARG_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY VESTREL_MODULES ${folder})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()

  set(root ${VESTREL_INCLUDE_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  vestrel_module_sources_only(sources)
  if(VESTREL_FUZZ)
    # The fuzz build compiles only what its targets reach; a module they reach
    # none of keeps an empty source, for the include root and links it passes on.
    vestrel_fuzz_reached(sources ${sources})
    if(NOT sources)
      set(sources ${VESTREL_EMPTY_SOURCE})
    endif()
  endif()

  set(target vestrel_${folder})
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESTREL_UNITY_BATCH_SIZE})
  if(VESTREL_FUZZ)
    # Built only as far as a fuzz target links it.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  vestrel_present_modules(linked ${ARG_DEPENDS})
  list(TRANSFORM linked PREPEND vestrel_)
  target_link_libraries(${target} PUBLIC ${linked} ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  vestrel_module_closure(closure ${folder})
  if(configuration IN_LIST closure)
    vestrel_precompile(${target} STORE)
  else()
    vestrel_precompile(${target} MODULE)
  endif()
endfunction()

# Keeps in `sources_var` only the sources a module library compiles: backends
# that need the window toolkit build into a module of their own, the process
# entry and the embedded module into the program, and the confinement helper's
# own sources into the helper.
function(vestrel_module_sources_only sources_var)
  set(sources ${${sources_var}})
  list(FILTER sources EXCLUDE REGEX "/src/platform/[a-z_]+/gtk/")
  list(FILTER sources EXCLUDE REGEX "/src/startup/(main|embedded_window_module|confine_[a-z_]+)\\.cpp$")
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# The present folders among `modules`, each missing one replaced by what it
# depends on.
function(vestrel_present_modules out)
  set(present "")
  foreach(module ${ARGN})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${module})
      list(APPEND present ${module})
    else()
      get_property(deps GLOBAL PROPERTY VESTREL_MODULE_DEPENDS_${module})
      vestrel_present_modules(below ${deps})
      list(APPEND present ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES present)
  set(${out} ${present} PARENT_SCOPE)
endfunction()

# Every present folder that `module` may include: itself and, recursively,
# what it depends on.
function(vestrel_module_closure out module)
  set(closure ${module})
  get_property(deps GLOBAL PROPERTY VESTREL_MODULE_DEPENDS_${module})
  vestrel_present_modules(direct ${deps})
  foreach(dep ${direct})
    vestrel_module_closure(below ${dep})
    list(APPEND closure ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# A test that scans the includes of every folder against what it may include
# (cmake/check_module_includes.cmake), so that a wrong include is reported with
# the folder's allowed list even before anything is compiled.
function(vestrel_add_module_include_check)
  get_property(modules GLOBAL PROPERTY VESTREL_MODULES)
  set(table "set(VESTREL_MODULES ${modules})\n")
  foreach(module ${modules})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${module})
      vestrel_module_closure(allowed ${module})
      string(APPEND table "set(VESTREL_ALLOWED_${module} ${allowed})\n")
    endif()
  endforeach()
  set(file ${CMAKE_BINARY_DIR}/module_dependencies.cmake)
  file(CONFIGURE OUTPUT ${file} CONTENT "${table}")
  add_test(NAME module_includes
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src -DDEPENDENCIES=${file}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_module_includes.cmake)
  set_tests_properties(module_includes PROPERTIES LABELS layout)
endfunction()

# A test that every JSON text is parsed through core::json_parse, whose depth
# limit keeps a deeply nested value from running the stack out later
# (cmake/check_json_parse_calls.cmake holds the few files allowed otherwise).
function(vestrel_add_json_parse_check)
  add_test(NAME json_parse_calls
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_json_parse_calls.cmake)
  set_tests_properties(json_parse_calls PROPERTIES LABELS layout)
endfunction()

# A test that every text is cut through core::text_cut, which keeps no piece of
# a typed secret at its cut (cmake/check_text_cut_calls.cmake holds the few
# files allowed otherwise).
function(vestrel_add_text_cut_check)
  add_test(NAME text_cut_calls
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_text_cut_calls.cmake)
  set_tests_properties(text_cut_calls PROPERTIES LABELS layout)
endfunction()
