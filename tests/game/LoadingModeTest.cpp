// The game's loading mode: its loading symbol and the globals state that
// makes the skier resource, on a game started by hand.
#include "game/LoadingMode.h"

#include "app/resources/ResourceManager.h"
#include "game/GameStartupSupport.h"
#include "race/resources/SkierResource.h"

#include <gtest/gtest.h>

namespace LoadingModeTestLocal {

using namespace Ro3;

TEST(LoadingMode, TheSymbolIsSixShapesOfTheGamesNameAtATenthOfTheScreen)
{
    LoadingMode mode;
    EXPECT_EQ(mode.GetAnimationShapePattern(), String("loading%d_shape"));
    EXPECT_EQ(mode.GetAnimationFrameCount(), 6);
    EXPECT_FLOAT_EQ(mode.GetAnimationSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(mode.GetAnimationSymbolSize(), 0.1f);
    EXPECT_EQ(mode.GetBackgroundFile(), String("gui/loading/loading"));
}

TEST(LoadingMode, TheGlobalsStateMakesTheSkierResourceWhenItIsEntered)
{
    GameStartupSupport::Started start("");
    ASSERT_TRUE(start.Run());
    auto* loading = dynamic_cast<LoadingMode*>(start.GetGame().GetLoadingMode());
    ASSERT_NE(loading, nullptr);
    StateLoadingGlobals* globals = loading->GetLoadingGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_STREQ(globals->GetType().GetName(), "StateLoadingGlobalResources");
    ResourceManager* resources = start.GetGame().GetResourceManager();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->GetResource(SkierResource::TYPE, false), nullptr);
    loading->GoToLoadingGlobals();
    EXPECT_NE(resources->GetResource(SkierResource::TYPE, false), nullptr);
    EXPECT_EQ(globals->GetLoadLevel(), 0);
}

} // namespace LoadingModeTestLocal
