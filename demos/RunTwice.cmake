# Runs a demo twice with the same arguments and fails unless both runs end
# with 0 and print the same lines.
#   cmake -DDEMO=<program> -DARGS="<arguments>" -P RunTwice.cmake
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
foreach(run 1 2)
  execute_process(COMMAND ${DEMO} ${arguments} RESULT_VARIABLE code OUTPUT_VARIABLE output${run})
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "run ${run} of ${DEMO} ended with ${code}:\n${output${run}}")
  endif()
endforeach()
if(NOT output1 STREQUAL output2)
  message(FATAL_ERROR "the two runs printed different lines:\n${output1}\n----\n${output2}")
endif()
message(STATUS "both runs printed:\n${output1}")
