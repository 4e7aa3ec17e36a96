# ro3_link_whole(target [ONLY libraries...])
# Links every subsystem library defined so far into target whole, so that types
# and callbacks registered by static initialisers are present even when nothing
# in the program names them. With ONLY, just the named libraries and the
# subsystem libraries they depend on, directly or not: a program that stands
# below the game (the updater) then does not load the video, GUI and game code
# nor the hundred shared libraries behind them at every start. Each library gets
# one SHELL: option of its own: CMake drops repeated link options, so separate
# "--whole-archive" options would survive only for the first library. (CMake's
# WHOLE_ARCHIVE feature cannot be used: the libraries also reach the program
# plainly through each other.)
function(ro3_link_whole target)
  cmake_parse_arguments(ARG "" "" "ONLY" ${ARGN})
  get_property(libraries GLOBAL PROPERTY RO3_STATIC_SUBSYSTEMS)
  if(ARG_ONLY)
    ro3_subsystem_closure(closure ${ARG_ONLY})
    list(FILTER libraries INCLUDE REGEX "^(${closure})$")
  endif()
  foreach(library ${libraries})
    target_link_libraries(${target} PRIVATE ${library})
    target_link_options(${target} PRIVATE
      "SHELL:-Wl,--whole-archive $<TARGET_FILE:${library}> -Wl,--no-whole-archive")
  endforeach()
endfunction()

# ro3_subsystem_closure(result libraries...)
# Sets result to a regular-expression alternation of the subsystem libraries
# among libraries and every subsystem library they link, directly or not.
function(ro3_subsystem_closure result)
  get_property(subsystems GLOBAL PROPERTY RO3_STATIC_SUBSYSTEMS)
  set(found)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending library)
    if(library IN_LIST found OR NOT library IN_LIST subsystems)
      continue()
    endif()
    list(APPEND found ${library})
    get_target_property(deps ${library} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  if(NOT found)
    message(FATAL_ERROR "ro3_subsystem_closure: no subsystem library among '${ARGN}'")
  endif()
  list(JOIN found "|" alternation)
  set(${result} "${alternation}" PARENT_SCOPE)
endfunction()

# ro3_subsystem(name [FOLDERS folders...] [EXTRA_FOLDERS folders...] [EXCLUDE_FOLDERS folders...] DEPS libs...)
# One static library per subsystem folder, made from every source file under it,
# and one GoogleTest executable from tests/<name>/ when that folder has tests.
# Subsystems that call each other throughout build one library from several
# folders: each extra folder adds its sources and its tests/<folder>/ tests.
# FOLDERS names the folders when they are not the library's name (a back end
# inside a subsystem's folder); EXCLUDE_FOLDERS leaves such a folder, and its
# tests, to the library of its own.
function(ro3_subsystem name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXTRA_FOLDERS;EXCLUDE_FOLDERS;DEPS" ${ARGN})
  if(ARG_FOLDERS)
    set(folders ${ARG_FOLDERS} ${ARG_EXTRA_FOLDERS})
  else()
    set(folders ${name} ${ARG_EXTRA_FOLDERS})
  endif()
  set(source_patterns)
  set(test_patterns)
  foreach(folder ${folders})
    list(APPEND source_patterns ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
    list(APPEND test_patterns ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_patterns})
  foreach(excluded ${ARG_EXCLUDE_FOLDERS})
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${excluded}/")
  endforeach()
  # A subsystem's program/ folder holds the entry of its program (game/program,
  # updater/program), which its own CMakeLists.txt builds. Were the entry part of
  # the library, every program that links the libraries whole would get its main;
  # it is left out here, before the library's sources may be batched.
  list(FILTER sources EXCLUDE REGEX "/program/[^/]*$")
  if(sources)
    add_library(${name} STATIC ${sources})
    if(RO3_UNITY_BUILD AND NOT name IN_LIST RO3_UNITY_EXCLUDE)
      ro3_unity_batch_library(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY RO3_STATIC_SUBSYSTEMS ${name})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${test_patterns})
  foreach(excluded ${ARG_EXCLUDE_FOLDERS})
    list(FILTER tests EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${excluded}/")
  endforeach()
  if(tests)
    # tests/support/ holds what every test program shares (start-up phases, log capture).
    file(GLOB support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
    add_executable(${name}_tests ${tests} ${support})
    ro3_select_test_program(${name}_tests "${tests}")
    # Linked whole by ro3_link_subsystem_tests, once every library exists: the
    # platform system of one subsystem creates the renderers and GUI of the ones
    # above it through their interfaces, so its tests need those libraries too.
    set_property(GLOBAL APPEND PROPERTY RO3_SUBSYSTEM_TESTS ${name}_tests)
    target_link_libraries(${name}_tests PRIVATE GTest::gtest ro3_test_main)
    target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(NOT RO3_TEST_PROGRAM_SELECTED)
    elseif(RO3_TEST_SHARD_SIZE GREATER 0)
      ro3_add_test_shards(${name}_tests ${name} "${tests}")
    elseif(RO3_TEST_ONLY)
      ro3_add_selected_tests(${name}_tests ${name} "${tests}")
    else()
      gtest_discover_tests(${name}_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                           DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# ro3_gtest_patterns_regex(result patterns)
# Sets result to a regular expression matching the "Suite.Name" of every test
# that GoogleTest's filter patterns (":" between them, "*" and "?" as
# wildcards) select.
function(ro3_gtest_patterns_regex result patterns)
  string(REPLACE ":" ";" patterns "${patterns}")
  set(alternatives)
  foreach(pattern ${patterns})
    string(REPLACE "." "\\." pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    list(APPEND alternatives "${pattern}")
  endforeach()
  list(JOIN alternatives "|" alternation)
  set(${result} "^(${alternation})$" PARENT_SCOPE)
endfunction()

# ro3_test_definitions(result sources)
# Sets result to the "Suite.Name" of every test the sources define.
function(ro3_test_definitions result sources)
  set(names)
  foreach(source ${sources})
    file(STRINGS ${source} definitions REGEX "^TEST(_F|_P)?\\(")
    foreach(definition ${definitions})
      if(definition MATCHES "^TEST(_F|_P)?\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        list(APPEND names "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      endif()
    endforeach()
  endforeach()
  set(${result} ${names} PARENT_SCOPE)
endfunction()

# ro3_select_test_program(program sources)
# With RO3_TEST_ONLY set, a test program none of whose tests it names is
# neither built nor run: RO3_TEST_PROGRAM_SELECTED is set false in the
# caller's scope and the program is left out of the default build. Without it
# every test program is selected.
function(ro3_select_test_program program sources)
  set(RO3_TEST_PROGRAM_SELECTED TRUE PARENT_SCOPE)
  if(NOT RO3_TEST_ONLY)
    return()
  endif()
  ro3_gtest_patterns_regex(wanted "${RO3_TEST_ONLY}")
  ro3_test_definitions(names "${sources}")
  list(FILTER names INCLUDE REGEX "${wanted}")
  set_property(GLOBAL APPEND PROPERTY RO3_TEST_ONLY_FOUND ${names})
  if(NOT names)
    set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
    set(RO3_TEST_PROGRAM_SELECTED FALSE PARENT_SCOPE)
  else()
    # Compiled with only the sources its selected tests need
    # (ro3_keep_selected_test_sources, once every source is added).
    set_property(TARGET ${program} PROPERTY RO3_KEEP_SELECTED_TEST_SOURCES ON)
  endif()
endfunction()

# ro3_selected_test_sources(result folder sources)
# Sets result to the sources (absolute, or relative to folder) a test program
# needs to run the tests that RO3_TEST_ONLY selects: every source that defines
# a selected test, every source that defines no test (helpers, fixtures,
# support), and every test source whose helpers a kept source uses. A test
# source lends its helpers to another only through a header, declared in
# <stem>.h and defined in <stem>.cpp beside it: the headers under tests/ that a
# kept source includes, directly or through other such headers, keep the test
# source of their stem, whose own includes are then followed too. A helper
# declared any other way leaves the link with an undefined reference, never a
# program that runs fewer tests: the kept sources define every selected test.
# Without RO3_TEST_ONLY, result is every source.
function(ro3_selected_test_sources result folder sources)
  if(NOT RO3_TEST_ONLY)
    set(${result} ${sources} PARENT_SCOPE)
    return()
  endif()
  ro3_gtest_patterns_regex(wanted "${RO3_TEST_ONLY}")
  set(kept)
  set(followed)
  # Absolute paths of the test sources left out so far, and their entries in sources.
  set(left_out)
  set(left_out_entries)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE
               OUTPUT_VARIABLE path)
    if(source MATCHES "\\.cpp$")
      ro3_test_definitions(names "${path}")
      if(names)
        list(FILTER names INCLUDE REGEX "${wanted}")
        if(NOT names)
          list(APPEND left_out ${path})
          list(APPEND left_out_entries ${source})
          continue()
        endif()
      endif()
      list(APPEND followed ${path})
    endif()
    list(APPEND kept ${source})
  endforeach()
  set(tests_root ${PROJECT_SOURCE_DIR}/tests)
  set(seen ${followed})
  while(followed)
    list(POP_FRONT followed file)
    cmake_path(GET file PARENT_PATH file_folder)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(included ${CMAKE_MATCH_1})
      foreach(base ${file_folder} ${tests_root})
        cmake_path(ABSOLUTE_PATH included BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE header)
        cmake_path(IS_PREFIX tests_root "${header}" NORMALIZE inside)
        if(NOT inside OR NOT EXISTS ${header} OR IS_DIRECTORY ${header})
          continue()
        endif()
        if(NOT header IN_LIST seen)
          list(APPEND seen ${header})
          list(APPEND followed ${header})
          cmake_path(REPLACE_EXTENSION header LAST_ONLY .cpp OUTPUT_VARIABLE lender)
          list(FIND left_out ${lender} index)
          if(index GREATER_EQUAL 0)
            list(GET left_out_entries ${index} entry)
            list(REMOVE_AT left_out ${index})
            list(REMOVE_AT left_out_entries ${index})
            list(APPEND kept ${entry})
            list(APPEND seen ${lender})
            list(APPEND followed ${lender})
          endif()
        endif()
        break()
      endforeach()
    endforeach()
  endwhile()
  set(${result} ${kept} PARENT_SCOPE)
endfunction()

# ro3_keep_selected_test_sources(program)
# With RO3_TEST_ONLY set, leaves out of a selected test program the test
# sources that define none of the selected tests and lend no helper to those
# that do (ro3_selected_test_sources): the run compiles only what it runs.
# Called once every source of the program is added, before they are batched.
function(ro3_keep_selected_test_sources program)
  get_target_property(keep ${program} RO3_KEEP_SELECTED_TEST_SOURCES)
  if(NOT RO3_TEST_ONLY OR NOT keep)
    return()
  endif()
  get_target_property(sources ${program} SOURCES)
  get_target_property(folder ${program} SOURCE_DIR)
  ro3_selected_test_sources(kept ${folder} "${sources}")
  set_property(TARGET ${program} PROPERTY SOURCES ${kept})
endfunction()

# ro3_check_test_only()
# Fails the configuration when a pattern of RO3_TEST_ONLY names no test of any
# test program: a misspelt pattern would otherwise leave its tests unrun.
# Called after every test program is defined.
function(ro3_check_test_only)
  if(NOT RO3_TEST_ONLY)
    return()
  endif()
  get_property(found GLOBAL PROPERTY RO3_TEST_ONLY_FOUND)
  string(REPLACE ":" ";" patterns "${RO3_TEST_ONLY}")
  foreach(pattern ${patterns})
    ro3_gtest_patterns_regex(regex "${pattern}")
    set(matched ${found})
    list(FILTER matched INCLUDE REGEX "${regex}")
    if(NOT matched)
      message(FATAL_ERROR "RO3_TEST_ONLY: '${pattern}' names no test of any test program")
    endif()
  endforeach()
endfunction()

# ro3_test_source_selected(result source)
# Sets result true when the tests run some test that source defines: always
# without RO3_TEST_ONLY, else when one of its tests matches it.
function(ro3_test_source_selected result source)
  set(${result} TRUE PARENT_SCOPE)
  if(RO3_TEST_ONLY)
    ro3_gtest_patterns_regex(wanted "${RO3_TEST_ONLY}")
    ro3_test_definitions(names "${source}")
    list(FILTER names INCLUDE REGEX "${wanted}")
    if(NOT names)
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# ro3_add_selected_tests(program label sources [EXCEPT names...])
# Registers each test of the sources that RO3_TEST_ONLY selects (but the names
# after EXCEPT) as a process of its own, by its name. The names come from the
# sources, not from the built program, so a filter that lets no test run fails
# its test instead of leaving nothing to run: a run in which GoogleTest found
# no test fails.
function(ro3_add_selected_tests program label sources)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  ro3_gtest_patterns_regex(wanted "${RO3_TEST_ONLY}")
  ro3_test_definitions(names "${sources}")
  list(FILTER names INCLUDE REGEX "${wanted}")
  if(ARG_EXCEPT)
    list(REMOVE_ITEM names ${ARG_EXCEPT})
  endif()
  foreach(test ${names})
    # A parameterised test runs as <instances>/<suite>.<name>/<parameter>.
    add_test(NAME ${test} COMMAND ${program} "--gtest_filter=${test}:*/${test}/*"
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES LABELS ${label} TIMEOUT 3600
                         FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
  endforeach()
endfunction()

# ro3_add_test_shards(program label sources)
# Registers a test program as shards of about RO3_TEST_SHARD_SIZE tests, each
# shard one process (GoogleTest's own sharding), instead of one process per
# test. The sanitizer build runs so: there every start of a program that links
# every library costs seconds, paid once per shard instead of once per test.
# The tests that start a Java VM (test sources named Java...Test.cpp, test
# names beginning with "Java") run apart as <program>.Java: a VM, once
# started, keeps its threads and signal handlers until its process ends, and
# the other tests should not run beside them.
function(ro3_add_test_shards program label sources)
  set(count 0)
  set(java_count 0)
  set(program_runs 0)
  if(RO3_TEST_ONLY)
    ro3_gtest_patterns_regex(wanted "${RO3_TEST_ONLY}")
  endif()
  if(RO3_TEST_LEAVE_OUT)
    ro3_gtest_patterns_regex(unwanted "${RO3_TEST_LEAVE_OUT}")
  endif()
  foreach(source ${sources})
    ro3_test_definitions(definitions "${source}")
    if(RO3_TEST_ONLY)
      list(FILTER definitions INCLUDE REGEX "${wanted}")
    endif()
    if(RO3_TEST_LEAVE_OUT AND NOT source MATCHES "/Java[^/]*Test\\.cpp$")
      list(FILTER definitions EXCLUDE REGEX "${unwanted}")
    endif()
    list(LENGTH definitions found)
    if(source MATCHES "/Java[^/]*Test\\.cpp$")
      math(EXPR java_count "${java_count} + ${found}")
    else()
      math(EXPR count "${count} + ${found}")
      if(source MATCHES "ProgramTest\\.cpp$")
        math(EXPR program_runs "${program_runs} + ${found}")
      endif()
    endif()
  endforeach()
  math(EXPR shards "(${count} + ${RO3_TEST_SHARD_SIZE} - 1) / ${RO3_TEST_SHARD_SIZE}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  set(left_out "Java*")
  if(RO3_TEST_LEAVE_OUT)
    string(APPEND left_out ":${RO3_TEST_LEAVE_OUT}")
  endif()
  set(filter "-${left_out}")
  if(RO3_TEST_ONLY)
    set(filter "${RO3_TEST_ONLY}${filter}")
  endif()
  # CTest starts the costliest tests first. Without the times of an earlier
  # run (a fresh clone, the CI run) a shard's cost is guessed: a run of the
  # whole game (a test in a ...ProgramTest.cpp) as thirty unit tests. The long
  # shards then start first instead of last, when one core would be left
  # running them alone.
  math(EXPR cost "(${program_runs} * 30 + ${count}) / ${shards}")
  # A shard in which no test runs fails (tests/main/TestMain.cpp): the shards
  # are as many as the tests they run at the most, and none for no test.
  if(count GREATER 0)
    foreach(index RANGE ${last})
      add_test(NAME ${program}.shard${index} COMMAND ${program} --gtest_filter=${filter}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${program}.shard${index} PROPERTIES LABELS ${label} TIMEOUT 3600 COST ${cost}
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  if(java_count GREATER 0)
    add_test(NAME ${program}.Java COMMAND ${program} --gtest_filter=Java*
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${program}.Java PROPERTIES LABELS ${label} TIMEOUT 3600)
  endif()
endfunction()

# ro3_link_subsystem_tests()
# Links every subsystem test program with every subsystem library, whole. Called
# after the last ro3_subsystem.
function(ro3_link_subsystem_tests)
  get_property(test_programs GLOBAL PROPERTY RO3_SUBSYSTEM_TESTS)
  foreach(program ${test_programs})
    ro3_link_whole(${program})
  endforeach()
endfunction()
