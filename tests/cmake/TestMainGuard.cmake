# Checks the test main (tests/main/TestMain.cpp): a process in which no test
# ran fails, whether its filter or shard selected nothing or every test it
# selected skipped; one in which a test ran ends as its tests do.
# cmake -DPROBE=<test_main_probe> -P TestMainGuard.cmake
cmake_policy(VERSION 3.25)
if(NOT PROBE)
  message(FATAL_ERROR "TestMainGuard.cmake needs -DPROBE=...")
endif()
set(failures 0)
# filter | shards (total/index, or -) | exit status expected | says no test ran?
set(cases
  "Probe.Passes|-|0|NO"
  "Probe.Passes:Probe.Skips|-|0|NO"
  "Probe.Fails|-|1|NO"
  "Probe.Skips|-|1|YES"
  "Nothing.Matches|-|1|YES"
  "-Probe.*|-|1|YES"
  "Probe.Passes|2/0|0|NO"
  "Probe.Passes|2/1|1|YES"
)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 filter)
  list(GET fields 1 shards)
  list(GET fields 2 expected_status)
  list(GET fields 3 expected_message)
  set(environment)
  if(NOT shards STREQUAL "-")
    string(REPLACE "/" ";" shard "${shards}")
    list(GET shard 0 total)
    list(GET shard 1 index)
    set(environment "GTEST_TOTAL_SHARDS=${total}" "GTEST_SHARD_INDEX=${index}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${PROBE} "--gtest_filter=${filter}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(output MATCHES "no test ran in this process")
    set(message YES)
  else()
    set(message NO)
  endif()
  if(NOT status STREQUAL expected_status OR NOT message STREQUAL expected_message)
    message(SEND_ERROR "filter '${filter}' shards ${shards}: exit ${status}, says no test ran: ${message}; "
                       "expected exit ${expected_status}, ${expected_message}\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# Listing the tests runs none and is no failure.
execute_process(COMMAND ${PROBE} --gtest_list_tests RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "Passes")
  message(SEND_ERROR "--gtest_list_tests: exit ${status}\n${output}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
