# Checks how the build picks the tests a run asks for (RO3_TEST_ONLY): which
# test names GoogleTest patterns select, which tests a source defines, and
# which sources a test program keeps.
# cmake -DSOURCE_DIR=<source tree> -DSCRATCH=<folder> -P TestSelection.cmake
cmake_policy(VERSION 3.25)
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

# Which sources a test program keeps when a run selects its tests: those that
# define a selected test, those that define none, and the test sources whose
# helpers a kept source uses through their header, however deep; not the
# other test sources, nor the helpers only they use.
set(tree ${SCRATCH}/tree)
file(WRITE ${tree}/tests/a/SelectedTest.cpp [=[
#include "Lent.h"
#include <gtest/gtest.h>
// #include "c/OnlyMine.h"
TEST(Selected, Runs)
{
}
]=])
file(WRITE ${tree}/tests/a/Lent.h [=[
  #  include "b/Deeper.h"
]=])
file(WRITE ${tree}/tests/a/Lent.cpp [=[
#include "a/Lent.h"
TEST(Lender, NotSelected)
{
}
]=])
file(WRITE ${tree}/tests/b/Deeper.h "")
file(WRITE ${tree}/tests/b/Deeper.cpp [=[
#include "../c/Chain.h"
TEST(Deeper, NotSelected)
{
}
]=])
file(WRITE ${tree}/tests/c/Chain.h "")
file(WRITE ${tree}/tests/c/Chain.cpp [=[
TEST(Chain, NotSelected)
{
}
]=])
file(WRITE ${tree}/tests/c/UnselectedTest.cpp [=[
#include "c/OnlyMine.h"
TEST(Unselected, Left)
{
}
]=])
file(WRITE ${tree}/tests/c/OnlyMine.h "")
file(WRITE ${tree}/tests/c/OnlyMine.cpp [=[
TEST(OnlyMine, Left)
{
}
]=])
file(WRITE ${tree}/tests/c/AlsoSelectedTest.cpp [=[
TEST(Unselected, LeftToo)
TEST_F(AlsoSelected, Runs)
]=])
file(WRITE ${tree}/tests/support/Helper.cpp [=[
#include "support/Helper.h"
]=])
file(WRITE ${tree}/tests/support/Helper.h "")
set(PROJECT_SOURCE_DIR ${tree})
set(program_sources
  a/SelectedTest.cpp a/Lent.cpp ${tree}/tests/b/Deeper.cpp c/Chain.cpp c/UnselectedTest.cpp
  c/OnlyMine.cpp c/AlsoSelectedTest.cpp support/Helper.cpp support/Helper.h
  ${tree}/tests/libnotasource.a)
# RO3_TEST_ONLY | the sources kept, in order (a comma between them)
set(selection_cases
  "|a/SelectedTest.cpp,a/Lent.cpp,${tree}/tests/b/Deeper.cpp,c/Chain.cpp,c/UnselectedTest.cpp,c/OnlyMine.cpp,c/AlsoSelectedTest.cpp,support/Helper.cpp,support/Helper.h,${tree}/tests/libnotasource.a"
  "Selected.*:AlsoSelected.Runs|a/SelectedTest.cpp,c/AlsoSelectedTest.cpp,support/Helper.cpp,support/Helper.h,${tree}/tests/libnotasource.a,a/Lent.cpp,${tree}/tests/b/Deeper.cpp,c/Chain.cpp"
  "Unselected.*|c/UnselectedTest.cpp,c/AlsoSelectedTest.cpp,support/Helper.cpp,support/Helper.h,${tree}/tests/libnotasource.a,c/OnlyMine.cpp"
  "Chain.*|c/Chain.cpp,support/Helper.cpp,support/Helper.h,${tree}/tests/libnotasource.a"
)
foreach(case ${selection_cases})
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} RO3_TEST_ONLY)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  string(REPLACE "," ";" expected "${expected}")
  ro3_selected_test_sources(kept ${tree}/tests "${program_sources}")
  if(NOT kept STREQUAL expected)
    message(SEND_ERROR "'${RO3_TEST_ONLY}' keeps '${kept}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} test selection checks failed")
endif()
