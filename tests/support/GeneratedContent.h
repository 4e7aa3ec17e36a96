#pragma once
// The demo content as this build's content_generator makes it from content/,
// in a fresh temporary folder removed with it: what the whole-program tests
// start the game on.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace Ro3Test {

class GeneratedContent {
public:
    // Runs the generator; its exit status tells whether the content is whole.
    GeneratedContent();

    // The content folder, ending in '/'.
    std::string Path() const { return mFolder.Path(); }
    // The generator's exit status: 0 when it made the content.
    int GeneratorExit() const { return mGeneratorExit; }

private:
    TempFolder mFolder;
    int mGeneratorExit = -2;
};

// A fixture whose tests share one generated content, made once for the suite
// (generating it takes seconds).
class GeneratedContentSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContent = new GeneratedContent(); }
    static void TearDownTestSuite()
    {
        delete sContent;
        sContent = nullptr;
    }

    static GeneratedContent* sContent;
};

} // namespace Ro3Test
