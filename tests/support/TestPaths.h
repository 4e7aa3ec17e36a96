#pragma once
// Where the tests find the source tree, the fuzz seed corpus and the helper
// programs of this build. The paths are compiled into one generated source per
// build (TestPaths.cpp in the build folder), not into every test source: test
// objects then come out the same in every clone of the project, and the
// compiler cache shares them between clones (worktrees, CI runs).
namespace Ro3Test {

const char* SourceDir();
const char* FuzzCorpusDir();
// The build's generated demo content, ending in '/'.
const char* BuildContentDir();
// The path of a program this build makes, by its target name; "" (logged to
// standard error) for a target the build did not name to the tests.
const char* ProgramPath(const char* target);

} // namespace Ro3Test

// A program outside the test programs (a benchmark) may name the source tree
// on its command line instead.
#ifndef RO3_SOURCE_DIR
#define RO3_SOURCE_DIR (::Ro3Test::SourceDir())
#endif
#define RO3_FUZZ_CORPUS_DIR (::Ro3Test::FuzzCorpusDir())
#define RO3_WATCHDOG_CHILD (::Ro3Test::ProgramPath("watchdog_child"))
#define RO3_SHELL_CHILD (::Ro3Test::ProgramPath("shell_child"))
#define RO3_START_CHILD (::Ro3Test::ProgramPath("start_child"))
#define RO3_UPDATER_PROGRAM (::Ro3Test::ProgramPath("updater_program"))
