# Checks how the build picks the tests a run asks for (RO3_TEST_ONLY): which
# test names GoogleTest patterns select, and which tests a source defines.
# cmake -DSOURCE_DIR=<source tree> -DSCRATCH=<folder> -P TestSelection.cmake
foreach(variable SOURCE_DIR SCRATCH)
  if(NOT ${variable})
    message(FATAL_ERROR "TestSelection.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${SOURCE_DIR}/cmake/Ro3Subsystem.cmake)

set(failures 0)
# pattern list | test name | selected?
set(cases
  "CashMatchProgram.*|CashMatchProgram.TwoPlayersRace|YES"
  "CashMatchProgram.*|CashMatchProgramX.TwoPlayersRace|NO"
  "CashMatchProgram.*|LiveBroadcastProgram.Run|NO"
  "OnlineRoadProgram.PlayingOnline*|OnlineRoadProgram.PlayingOnlineAgainAfterAnUpdate|YES"
  "OnlineRoadProgram.PlayingOnline*|OnlineRoadProgram.TheReadmeRoadStarts|NO"
  "HeapPolicy.*:TextPool.*|TextPool.ShortTexts|YES"
  "HeapPolicy.*:TextPool.*|ObjectPool.ShortTexts|NO"
  "CommandBatch.FloodsAreRefused|CommandBatch.FloodsAreRefused|YES"
  "CommandBatch.FloodsAreRefused|CommandBatch.FloodsAreRefusedTwice|NO"
  "CommandBatch.FloodsAreRefused|CommandBatchXFloodsAreRefused|NO"
  "Pool?.*|Pools.Take|YES"
  "Pool?.*|Pool.Take|NO"
)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 patterns)
  list(GET fields 1 name)
  list(GET fields 2 expected)
  ro3_gtest_patterns_regex(regex "${patterns}")
  if(name MATCHES "${regex}")
    set(selected YES)
  else()
    set(selected NO)
  endif()
  if(NOT selected STREQUAL expected)
    message(SEND_ERROR "'${patterns}' selects ${name}: ${selected}, expected ${expected} (regex ${regex})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Every form of test definition a source may hold, and lines that only look like one.
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/SampleTest.cpp [=[
TEST(Plain, First)
{
}
TEST_F(Fixture, Second)
TEST_P( Param , Third )
  TEST(Indented, NotCounted)
// TEST(Comment, NotCounted)
TESTING(Other, NotCounted)
]=])
ro3_test_definitions(names ${SCRATCH}/SampleTest.cpp)
set(expected_names Plain.First Fixture.Second Param.Third)
if(NOT names STREQUAL expected_names)
  message(SEND_ERROR "definitions read: '${names}', expected '${expected_names}'")
  math(EXPR failures "${failures} + 1")
endif()
file(REMOVE_RECURSE ${SCRATCH})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} test selection checks failed")
endif()
