/*
 * Runs the content generator into a temporary folder, loads the skier resource from what it wrote
 * and dresses an avatar of each gender. The host reading from that folder is installed first, then
 * the resource is prepared and initialised, and the nodes are built last. One log capture spans
 * all of this, so a missing name at any stage fails the test.
 */
#include "race/resources/SkierColors.h"
#include "race/resources/SkierNodes.h"
#include "race/resources/SkierResource.h"

#include "SkierFixture.h"
#include "profile/settings/SkierAppearance.h"
#include "scene/animation/Mixer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

namespace SkierDemoContentTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The demo content as the build's generator writes it, into the folder.
int Generate(const TempFolder& folder)
{
    std::string program = ProgramPath("content_generator");
    std::string source = std::string(SourceDir()) + "/content";
    std::string output = folder.Path();
    // posix_spawn wants pointers to non-const characters, so the arguments live in local strings
    // until the call is over; a null pointer ends the list.
    char* argv[] = {program.data(), source.data(), output.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Silences standard output alone; error messages of the generator still appear.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // If the spawn fails, this value stays and does not count as a normal exit, so the function
    // returns -1. A child ended by a signal gives -1 too.
    int status = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SkierDemoContent, TheGeneratedSkierLoadsAndDressesWithoutAMissingName)
{
    TempFolder folder;
    ASSERT_EQ(Generate(folder), 0);
    SkierResourceHost host(folder.Path());
    // The demo edition's avatar: four dresses, three ski designs, two helmets.
    SkierResource::StyleCounts counts;
    counts.dress = 4;
    counts.equipment = 3;
    counts.helmet = 2;
    Ptr<SkierResource> resource(new SkierResource(counts, String()));
    LogCapture log;
    resource->Prepare();
    ASSERT_TRUE(resource->IsLoaded());
    EXPECT_FALSE(resource->HasFailed());
    resource->Initialize();
    ASSERT_NE(resource->GetSkierScene(), nullptr);
    ASSERT_NE(resource->GetAnimatedSkeleton(), nullptr);
    Mixer* mixer = resource->GetAnimatedSkeleton()->GetMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetAnimationCount(), 57);
    EXPECT_EQ(resource->GetAnimationRange(SkierResource::MENU), 54);

    AvatarDefinitions definitions;
    // The sizes match the style counts given to the resource above, and the styles chosen below
    // lie within them.
    definitions.dressCount = 4;
    definitions.skis = {{-1, 0}, {-1, 1}, {-1, 2}};
    definitions.helmets = {{-1, 0}, {-1, 1}};
    SkierNodes nodes(definitions);
    for (int32_t gender : {0, 1}) {
        Ptr<SkierAppearance> appearance(new SkierAppearance());
        appearance->SetGender(gender);
        appearance->SetDressStyle(2);
        appearance->SetSkiStyle(1);
        appearance->SetHelmetStyle(1);
        Ptr<Node> avatar = nodes.CreateAvatarNode(appearance.Get(), true);
        ASSERT_TRUE(avatar) << gender;
        SetSkierColor(nodes, avatar.Get(), appearance.Get(), nullptr, false, false);
        EXPECT_TRUE(nodes.CreateSki(1)) << gender;
    }
    EXPECT_FALSE(log.Contains("not found")) << "a name of the skier content is missing";
    EXPECT_FALSE(log.Contains("failed"));
    SkierResource::ClearImages();
}

} // namespace SkierDemoContentTestLocal
