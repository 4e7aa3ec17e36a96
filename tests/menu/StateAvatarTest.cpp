/*
 * Checks how the play menu's avatar preview takes over, turns, exchanges and releases its nodes. A
 * derived play state builds a small numbered node as the avatar, and a derived menu hands out that
 * state. A new node is pending until Update makes it the shown one under the scene root, which the
 * model element draws. A prepared node can also be swapped in without an Update, and the shown
 * node's turn passes to its successor. The tests call Update themselves with a time in seconds.
 */
#include "menu/StateAvatar.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiModel.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace StateAvatarTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='back'/>"
                         "<model id='player' width='0.4' height='0.5'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

// A play menu whose avatar is a numbered node with the preview camera and a
// bone without animations.
class TestPlay : public Menu::StatePlay {
public:
    Ptr<Node> CreateAvatarNode(Profile* /*profile*/) override
    {
        Ptr<Node> node(new Node());
        // The running number gives every node made here a name of its own, so the first is
        // "avatar1" and the second "avatar2".
        node->SetName(String("avatar") + std::to_string(++made).c_str());
        Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
        // The camera takes its name from the state itself, so the state can find it below the
        // avatar and give it to the model element.
        camera->SetName(GetCameraName());
        node->AttachChild(camera.Get());
        Ptr<Bone> bone(new Bone());
        bone->SetName("rootbone_animated");
        // The bone has a mixer but no animation in it, so an entry can name an existing node and
        // still ask for an animation that is missing.
        bone->SetMixer(new Mixer());
        node->AttachChild(bone.Get());
        return node;
    }
    int made = 0;
};

class TestMenu : public MenuModeBase {
public:
    // The menu gets its play state from this method, so overriding it puts the test's state into
    // an otherwise normal menu.
    StateMachineState* CreatePlay() override { return new TestPlay(); }
};

// Opens the menu and goes on to the play state. The order of the members matters: the store needs
// the host's address, and the scope outlives the menu it had open.
struct PlayPage {
    PlayPage() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        auto* top = dynamic_cast<ModeStateBase*>(menu.GetTopState());
        // The play state is reached through the main menu's button, so it is entered as in the
        // game. If another state ends up on top, the cast below leaves the play pointer null.
        top->OnElementAction(top->GetMainDialog()->FindElementById("play", false));
        play = dynamic_cast<TestPlay*>(menu.GetTopState());
    }
    ~PlayPage()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    TestMenu menu;
    TestPlay* play = nullptr;
};

// The y-axis angle of a rotation matrix.
float TurnAngle(const Node* node)
{
    // For a turn by a about the y axis the first row is (cos a, 0, sin a), so atan2 of its last
    // and first entries gives a back. The tests compare absolute values, which leaves the
    // direction of the turn open.
    const Matrix3f& m = node->GetLocal().GetMatrix();
    return std::atan2(m(0, 2), m(0, 0));
}

TEST(StateAvatar, APendingAvatarReplacesTheShownOneInTheModelsSceneAndKeepsItsTurn)
{
    PlayPage page;
    ASSERT_NE(page.play, nullptr);
    TestPlay& play = *page.play;
    play.FindModelElement(nullptr);
    ASSERT_NE(play.GetModelElement(), nullptr);
    play.CreatePendingNode(nullptr);
    ASSERT_NE(play.GetPendingNode(), nullptr);
    play.SetWaitForLoader(false);
    // No time passes in this update; it is there to turn the pending node into the shown one.
    play.Update(0.0);
    Node* first = play.GetShownNode();
    ASSERT_NE(first, nullptr);
    // The state lets go of the node it replaces: held here so the test can
    // see it left the scene.
    const Ptr<Node> keepFirst(first);
    EXPECT_EQ(play.GetPendingNode(), nullptr);
    ASSERT_NE(play.GetSceneRoot(), nullptr);
    EXPECT_EQ(first->GetParent(), play.GetSceneRoot());
    ASSERT_NE(play.GetSceneRoot()->GetLight(0), nullptr);
    EXPECT_EQ(play.GetSceneRoot()->GetLight(0)->LightType, Light::LT_DIRECTIONAL);
    // The element draws the root through the avatar's camera.
    EXPECT_EQ(play.GetModelElement()->GetScene(), play.GetSceneRoot());
    EXPECT_TRUE(play.GetModelElement()->HasCamera());

    // Auto turn: half a turn a second at speed 1.
    play.SetAutoTurn(true);
    // Half a turn a second is pi per second, so 0.25 seconds give pi / 4, about 0.785.
    play.Update(0.25);
    EXPECT_NEAR(std::fabs(TurnAngle(first)), 3.14159265f / 4.0f, 1e-4f);
    EXPECT_EQ(play.GetTurnDirection(), 1);

    play.CreatePendingNode(nullptr);
    // With no time passing, the angle of the second node can come just from the first one, which
    // has left the scene by then.
    play.Update(0.0);
    Node* second = play.GetShownNode();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_NEAR(std::fabs(TurnAngle(second)), 3.14159265f / 4.0f, 1e-4f);

    // The prepared node swaps in at once, turned as the shown one was.
    play.PrepareNextNode();
    Node* next = play.GetNextNode();
    play.SwapInNextNode();
    EXPECT_EQ(play.GetShownNode(), next);
    EXPECT_EQ(next->GetParent(), play.GetSceneRoot());
    EXPECT_NEAR(std::fabs(TurnAngle(next)), 3.14159265f / 4.0f, 1e-4f);
    // The shown node that is also the next one does not turn.
    play.Update(0.25);
    // Had the node turned during the last 0.25 seconds, the angle would be pi / 2 by now.
    EXPECT_NEAR(std::fabs(TurnAngle(next)), 3.14159265f / 4.0f, 1e-4f);
}

TEST(StateAvatar, AnAnimationTheShownNodeLacksIsDroppedAndLeavingReleasesThePreview)
{
    PlayPage page;
    TestPlay& play = *page.play;
    Menu::StateAvatar::AnimationEntry entry;
    entry.animation = "menu";
    entry.node = "rootbone_animated";
    // The entry is added before there is an avatar and is checked against the node once that is
    // shown. The bone it names exists, but its mixer has no "menu" animation, so the entry is
    // dropped.
    play.AddAnimation(entry);
    play.FindModelElement(nullptr);
    play.CreatePendingNode(nullptr);
    play.SetWaitForLoader(false);
    play.Update(0.0);
    ASSERT_NE(play.GetShownNode(), nullptr);
    EXPECT_TRUE(play.GetAnimations().empty());

    GuiModel* model = play.GetModelElement();
    ASSERT_NE(model, nullptr);
    // Leaving the state clears the shown node, the root and the model element. The state object
    // itself stays with the menu, so it can still be asked afterwards.
    play.OnElementAction(play.GetMainDialog()->FindElementById("back", false));
    EXPECT_EQ(play.GetShownNode(), nullptr);
    EXPECT_EQ(play.GetSceneRoot(), nullptr);
    EXPECT_EQ(play.GetModelElement(), nullptr);
}

} // namespace StateAvatarTestLocal
