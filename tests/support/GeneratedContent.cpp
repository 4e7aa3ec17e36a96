/*
 * Runs content_generator while a GeneratedContent is constructed, and holds the suite's shared
 * pointer.
 */
#include "support/GeneratedContent.h"

#include "support/ProgramRun.h"
#include "support/TestPaths.h"

namespace Ro3Test {

GeneratedContent* GeneratedContentSuite::sContent = nullptr;

// mFolder is declared before mGeneratorExit, so its path exists when the generator runs.
GeneratedContent::GeneratedContent()
    : mGeneratorExit(RunProgramInFolder(ProgramPath("content_generator"),
                                        {std::string(RO3_SOURCE_DIR) + "/content", mFolder.Path()}, mFolder.Path(),
                                        {}))
{
}

} // namespace Ro3Test
