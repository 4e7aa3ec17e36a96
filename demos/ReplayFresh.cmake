# Runs a demo that saves its run's record, then the demo again in a fresh
# process replaying that record; both must end with 0 and show the digest.
#   cmake -DDEMO=<program> -DRECORD=<file> -DEXPECT=<digest file> -P ReplayFresh.cmake
execute_process(COMMAND ${DEMO} --save ${RECORD} --expect ${EXPECT} RESULT_VARIABLE code OUTPUT_VARIABLE first)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the run ended with ${code}:\n${first}")
endif()
execute_process(COMMAND ${DEMO} --replay ${RECORD} --expect ${EXPECT} RESULT_VARIABLE code OUTPUT_VARIABLE second)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the replay in a fresh process ended with ${code}:\n${second}")
endif()
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the replay printed other lines:\n${first}\n----\n${second}")
endif()
message(STATUS "run and fresh replay printed:\n${first}")
