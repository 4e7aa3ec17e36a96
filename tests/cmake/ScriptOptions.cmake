# Checks that the scripts that configure a build folder give every option of
# the build each time, so that nothing an earlier command left in the folder's
# cache (the CI run's choice of tests, its -Og) changes what they build and
# run. The scripts run with stand-ins for cmake, ctest and dpkg-query on the
# path, which write down how they were called.
# cmake -DSOURCE_DIR=<source tree> -DSCRATCH=<folder> -P ScriptOptions.cmake
cmake_policy(VERSION 3.25)
foreach(variable SOURCE_DIR SCRATCH)
  if(NOT ${variable})
    message(FATAL_ERROR "ScriptOptions.cmake needs -D${variable}=...")
  endif()
endforeach()

# Every cache option the build declares with a plain default, and that default.
file(GLOB_RECURSE listfiles ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*.cmake)
list(FILTER listfiles EXCLUDE REGEX "^${SOURCE_DIR}/(build[^/]*|tests/cmake)/")
set(declared)
foreach(listfile ${listfiles})
  file(STRINGS ${listfile} lines REGEX "^ *(option|set)\\(RO3_")
  foreach(line ${lines})
    if(line MATCHES "^ *option\\((RO3_[A-Z0-9_]+) \"[^\"]*\" ([^ )]+)\\)")
      set(value ${CMAKE_MATCH_2})
    elseif(line MATCHES "^ *set\\((RO3_[A-Z0-9_]+) (\"\"|[^ ]+) CACHE (STRING|BOOL|PATH) ")
      set(value ${CMAKE_MATCH_2})
    else()
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(value MATCHES "^\\$")
      # A default the build works out for itself.
      continue()
    endif()
    if(value STREQUAL "\"\"")
      set(value "")
    endif()
    list(APPEND declared ${name})
    set(default_${name} "${value}")
  endforeach()
endforeach()
list(LENGTH declared declared_count)
if(declared_count LESS 10)
  message(FATAL_ERROR "found only ${declared_count} options in the build's files: ${declared}")
endif()

file(REMOVE_RECURSE ${SCRATCH})
set(fakes ${SCRATCH}/bin)
file(MAKE_DIRECTORY ${fakes})
file(WRITE ${fakes}/cmake [=[#!/usr/bin/env bash
if [ "$1" = -S ]; then
  printf '%s\n' "$@" > "$RO3_FAKE_LOG"
  mkdir -p "$4"
fi
]=])
file(WRITE ${fakes}/ctest "#!/bin/sh\n")
file(WRITE ${fakes}/dpkg-query "#!/bin/sh\necho 'install ok installed'\n")
file(CHMOD ${fakes}/cmake ${fakes}/ctest ${fakes}/dpkg-query
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

set(failures 0)
# script | CMAKE_ARGS | options expected at other than their default (NAME=VALUE, "," between)
set(cases
  "build||"
  "build|-DRO3_OPTIMIZE=g -DRO3_TEST_ONLY=Pool.*|RO3_OPTIMIZE=g,RO3_TEST_ONLY=Pool.*"
  "test||RO3_TEST_SHARD_SIZE=25"
  "test|-DRO3_OPTIMIZE=g|RO3_TEST_SHARD_SIZE=25,RO3_OPTIMIZE=g"
  "test-sanitized||RO3_SANITIZE=ON,RO3_BENCHMARKS=OFF,RO3_O0_TWINS=OFF,RO3_FUZZ_INPUT_TIMEOUT=20,RO3_TEST_SHARD_SIZE=40,RO3_TEST_LEAVE_OUT=*"
  "test-sanitized|-DRO3_DEMO_RUNS=OFF|RO3_SANITIZE=ON,RO3_BENCHMARKS=OFF,RO3_O0_TWINS=OFF,RO3_FUZZ_INPUT_TIMEOUT=20,RO3_TEST_SHARD_SIZE=40,RO3_TEST_LEAVE_OUT=*,RO3_DEMO_RUNS=OFF"
)
set(index 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 script)
  list(GET fields 1 args)
  list(GET fields 2 changed)
  set(log ${SCRATCH}/configure_${index}.log)
  set(folder ${SCRATCH}/build_${index})
  math(EXPR index "${index} + 1")
  execute_process(
    # The settings the scripts read from the environment are cleared: the CI
    # run that runs this check sets its own.
    COMMAND ${CMAKE_COMMAND} -E env --unset=RO3_TEST_SHARD_SIZE --unset=RO3_TEST_JOBS "PATH=${fakes}:$ENV{PATH}" "RO3_FAKE_LOG=${log}" "CMAKE_ARGS=${args}"
            "BUILD_DIR=${folder}" "SANITIZE_BUILD_DIR=${folder}" bash ${SOURCE_DIR}/scripts/${script}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS ${log})
    message(SEND_ERROR "scripts/${script} (CMAKE_ARGS '${args}') did not configure (${status}): ${output}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  # The value each option ends with: the last one given.
  file(STRINGS ${log} arguments)
  foreach(name ${declared})
    unset(given_${name})
  endforeach()
  foreach(argument ${arguments})
    if(argument MATCHES "^-D(RO3_[A-Z0-9_]+)(:[A-Z]+)?=(.*)$")
      set(given_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
    endif()
  endforeach()
  string(REPLACE "," ";" changed "${changed}")
  foreach(name ${declared})
    set(expected "${default_${name}}")
    foreach(change ${changed})
      if(change MATCHES "^${name}=(.*)$")
        set(expected "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(NOT DEFINED given_${name})
      message(SEND_ERROR "scripts/${script} (CMAKE_ARGS '${args}') leaves ${name} as the folder had it")
      math(EXPR failures "${failures} + 1")
    elseif(expected STREQUAL "*")
      # Any value the script works out.
    elseif(NOT given_${name} STREQUAL expected)
      message(SEND_ERROR "scripts/${script} (CMAKE_ARGS '${args}') sets ${name}=${given_${name}}, expected '${expected}'")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
