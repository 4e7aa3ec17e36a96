/*
 * Checks how the race HUD's small map scales the track into its element and keeps one marker per
 * shown racer. The first test feeds corner points through the static MapFrame alone. The others
 * run a radar over a RaceMode filled with motionless avatars: Rebuild makes the root,
 * CreateMarkers picks a template for each racer, AttachMarkers hangs the markers below the root
 * and UpdatePositions moves them. The focus avatar set on the mode decides which marker is the
 * player's, so changing it between calls changes what the radar builds.
 */
#include "race/hud/HudRadar.h"

#include "race/mode/RaceMode.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace HudRadarTestLocal {

using namespace Ro3;

// An avatar that stays where its constructor puts it. Its stepping and physics overrides are empty
// and its queries return zero, false or null, so a marker's place can depend only on the position
// given here.
class PlacedAvatar : public Avatar {
public:
    PlacedAvatar(RaceMode* mode, const Vector3f& at) : Avatar(mode) { mPosition = at; }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return false; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
};

// The map with its templates and the profile's choices given by the test.
class TestRadar : public HudRadar {
public:
    explicit TestRadar(RaceMode* mode) : HudRadar(mode, nullptr) {}
    // Changed by a test between two CreateMarkers calls to show that the choice takes effect when
    // the markers are next made.
    bool ghostsShown = true;
    bool IsInverted() override { return false; }
    bool AreGhostsShown() override { return ghostsShown; }
    // Each call returns a new node carrying the requested name. Two markers therefore cannot share
    // a node by way of this function, and GetName later tells which template a marker was made
    // from.
    Ptr<Node> GetMarkerTemplate(const char* name) override
    {
        Ptr<Node> marker(new Node());
        marker->SetName(String(name));
        return marker;
    }
};

// The matrix acts on the point first and the translation is added after it, so both outputs of
// MapFrame are needed to place a point.
Vector3f Apply(const Matrix3f& m, const Vector3f& t, const Vector3f& p) { return m * p + t; }

// The map is 40 deep for an element height of 0.2, so one world unit becomes 0.2 / 40 = 0.005. The
// width of 20 then gives 20 * 0.005 = 0.1. World z becomes element y, and inversion swaps the two
// corners.
TEST(HudRadar, TheMapFillsTheElementWithZUpAndTurnsHalfRoundWhenInverted)
{
    // A map from (-10, 0, -20) to (10, 0, 20) at an element height of 0.2.
    const Vector3f minimum(-10.0f, 0.0f, -20.0f);
    const Matrix3f identity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    struct Case {
        bool inverted;
        Vector3f low;  // where the minimum corner lands
        Vector3f high; // where the maximum corner lands
    };
    const Case cases[] = {{false, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.2f, 0.0f)},
                          {true, Vector3f(0.1f, 0.2f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases) {
        Matrix3f matrix;
        Vector3f translation;
        HudRadar::MapFrame(minimum, 20.0f, 40.0f, 20.0f, 40.0f, 0.2f, identity, c.inverted, matrix, translation);
        // The upper corner is taken at height 5 and the lower one at height 0, so the expected x
        // and y also show that world height does not leak into them.
        for (const auto& [world, element] : {std::pair{minimum, c.low}, std::pair{Vector3f(10.0f, 5.0f, 20.0f), c.high}}) {
            const Vector3f p = Apply(matrix, translation, world);
            EXPECT_NEAR(p.x, element.x, 1e-5f) << c.inverted;
            EXPECT_NEAR(p.y, element.y, 1e-5f) << c.inverted;
        }
        // The height is flattened away.
        EXPECT_NEAR(Apply(matrix, translation, Vector3f(0.0f, 30.0f, 0.0f)).z,
                    Apply(matrix, translation, Vector3f(0.0f, -30.0f, 0.0f)).z, 1e-5f);
    }
}

// Goes from hidden to shown ghosts on the same radar, so the second CreateMarkers must replace the
// single earlier marker: the count becomes 3, not 4.
TEST(HudRadar, MarkersFollowTheirRacersAndTheFollowedOneIsDrawnLast)
{
    LogCapture quiet;
    RaceMode mode;
    mode.AddAvatar(new PlacedAvatar(&mode, Vector3f(1.0f, 7.0f, 2.0f)));
    mode.AddAvatar(new PlacedAvatar(&mode, Vector3f(3.0f, 7.0f, 4.0f)));
    mode.AddAvatar(new PlacedAvatar(&mode, Vector3f(5.0f, 7.0f, 6.0f)));
    // The middle avatar is followed, so a marker list that merely put the player first or last
    // would fail the index checks below.
    mode.SetFocusAvatar(mode.GetAvatar(1));
    TestRadar radar(&mode);
    radar.Rebuild();
    // No map model in the race: the map stays empty, the root exists.
    ASSERT_NE(radar.GetRoot(), nullptr);
    EXPECT_EQ(radar.GetMapCopy(), nullptr);

    radar.ghostsShown = false;
    radar.CreateMarkers(2.0f);
    // With ghosts hidden only the followed racer gets a marker. It sits at index 0 although its
    // avatar has index 1, so marker and avatar indices agree only while ghosts are shown.
    ASSERT_EQ(radar.GetMarkers().GetQuantity(), 1);
    EXPECT_EQ(radar.GetFocusMarker(), radar.GetMarkers()[0].Get());
    EXPECT_EQ(radar.GetFocusMarker()->GetName(), String("radar_player"));

    radar.ghostsShown = true;
    radar.CreateMarkers(2.0f);
    radar.AttachMarkers();
    ASSERT_EQ(radar.GetMarkers().GetQuantity(), 3);
    EXPECT_EQ(radar.GetFocusMarker(), radar.GetMarkers()[1].Get());
    EXPECT_EQ(radar.GetMarkers()[0]->GetName(), String("radar_ghost"));
    Node* root = radar.GetRoot();
    // The marker keeps index 1 in the list, but as a child of the root it comes last. List order
    // and drawing order are separate.
    EXPECT_EQ(root->GetChild(root->GetQuantity() - 1), radar.GetFocusMarker());

    radar.UpdatePositions();
    // Each pair is the avatar's x and z less 1, which is half the marker size of 2.0: the avatar
    // at (1, 7, 2) gives (0, 1). The height of 7 is dropped.
    const float expected[3][2] = {{0.0f, 1.0f}, {2.0f, 3.0f}, {4.0f, 5.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3f at = radar.GetMarkers()[i]->GetLocal().GetTranslate();
        EXPECT_FLOAT_EQ(at.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(at.y, 0.0f) << i;
        EXPECT_FLOAT_EQ(at.z, expected[i][1]) << i;
    }

    // After a change of focus the player's marker changes places with it.
    radar.SwapMarkers(1, 2);
    EXPECT_EQ(radar.GetMarkers()[2].Get(), radar.GetFocusMarker());
    // With three markers, index 3 and index -1 are both out of range. Such calls leave the list as
    // it was, so the player's marker is still at index 2.
    radar.SwapMarkers(1, 3);
    radar.SwapMarkers(-1, 0);
    EXPECT_EQ(radar.GetMarkers()[2].Get(), radar.GetFocusMarker());
}

// Without a focus avatar both racers get ghost markers and there is no focus marker. The first
// UpdatePositions after a focus is set has to notice this and make the markers again.
TEST(HudRadar, MarkersMadeBeforeARacerIsFollowedAreMadeAgainOnceOneIs)
{
    LogCapture quiet;
    RaceMode mode;
    mode.AddAvatar(new PlacedAvatar(&mode, Vector3f(1.0f, 7.0f, 2.0f)));
    mode.AddAvatar(new PlacedAvatar(&mode, Vector3f(3.0f, 7.0f, 4.0f)));
    TestRadar radar(&mode);
    radar.Rebuild();
    radar.CreateMarkers(2.0f);
    radar.AttachMarkers();
    ASSERT_EQ(radar.GetMarkers().GetQuantity(), 2);
    EXPECT_EQ(radar.GetFocusMarker(), nullptr);
    EXPECT_EQ(radar.GetMarkers()[0]->GetName(), String("radar_ghost"));
    radar.UpdatePositions();
    EXPECT_EQ(radar.GetFocusMarker(), nullptr);

    mode.SetFocusAvatar(mode.GetAvatar(0));
    radar.UpdatePositions();
    ASSERT_EQ(radar.GetMarkers().GetQuantity(), 2);
    ASSERT_NE(radar.GetFocusMarker(), nullptr);
    EXPECT_EQ(radar.GetMarkers()[0].Get(), radar.GetFocusMarker());
    EXPECT_EQ(radar.GetFocusMarker()->GetName(), String("radar_player"));
    // The rebuild inside UpdatePositions takes no size, so the 2.0 from the earlier CreateMarkers
    // call must have been remembered.
    EXPECT_FLOAT_EQ(radar.GetFocusMarker()->GetLocal().GetScale().x, 2.0f);
    // The old markers left the map: two markers hang below the root, the followed one last.
    Node* root = radar.GetRoot();
    ASSERT_EQ(root->GetQuantity(), 2);
    EXPECT_EQ(root->GetChild(1), radar.GetFocusMarker());
    EXPECT_FLOAT_EQ(radar.GetFocusMarker()->GetLocal().GetTranslate().x, 0.0f);
}

} // namespace HudRadarTestLocal
