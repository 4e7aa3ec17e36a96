// Ski tracks and racing lines: the segment rule of a trail strip (quads every
// 2.5 m on a straight run, sooner in a turn, a starting phase, rollover into a
// new fragment when one is full, the closing quad), the ski track's V band,
// its colours, and when each trail is laid.
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"
#include "skier/trails/TrailRacer.h"
#include "skier/trails/TrailStrip.h"

#include "effects/ecomaps/FeatureMap.h"
#include "physics/RayQueryP2.h"
#include "scene/BoundingVolume.h"
#include "scene/CameraProjections.h"
#include "scene/generated/DecalLMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace TrailsTestLocal {

using namespace Ro3;

// Flat snow at height 0.
class FlatGround : public RayQueryP2 {
public:
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// One byte value everywhere.
class EvenFeatures : public FeatureSource {
public:
    explicit EvenFeatures(int32_t value) : mValue(value) {}
    int32_t GetFeature(const Vector3f&, bool, int32_t) const override { return mValue; }
    int32_t GetFeature(const Vector2f&, bool, int32_t) const override { return mValue; }

private:
    int32_t mValue;
};

// A racer going down +x at a set pace; its skis 0.2 either side of its body.
class ScriptedRacer : public TrailRacer {
public:
    bool racing = true;
    bool fallen = false;
    bool faded = false;
    float fade = 1.0f;
    float strength = 0.5f;
    bool ground = true;
    float speed = 30.0f;
    Vector3f body{0.0f, 0.0f, 0.0f};

    bool IsRacing() override { return racing; }
    bool IsFallen() override { return fallen; }
    bool IsFaded() override { return faded; }
    float GetFadeValue() override { return fade; }
    float GetTrackStrength() override { return strength; }
    bool HasGroundContact() override { return ground; }
    float GetSquaredSpeed() override { return speed * speed; }
    Vector3f GetSideAxis() override { return Vector3f(0.0f, 0.0f, 1.0f); }
    bool GetContactPoint(Contact contact, bool, Vector3f& position) override
    {
        position = body;
        if (contact == LEFT_SKI)
            position.z -= 0.2f;
        if (contact == RIGHT_SKI)
            position.z += 0.2f;
        return true;
    }
};

Ptr<DecalLMesh> TrailMesh()
{
    return Ptr<DecalLMesh>(new DecalLMesh(64, 32, 1000, String(), false, true, 0));
}

TrailStrip::Style LineStyle()
{
    return TrailStrip::Style();
}

const Vector3f kUp(0.0f, 1.0f, 0.0f);
const ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);

// The x of the end pair's centre.
float EndX(const Decal& decal)
{
    const int32_t n = decal.GetVertexQuantity();
    const Vector3f* positions = decal.GetVertices()->GetData();
    return 0.5f * (positions[n - 2].x + positions[n - 1].x);
}

TEST(TrailStrip, StraightRunAddsAQuadEveryNinthStepAndSlidesBetween)
{
    Ptr<DecalLMesh> mesh = TrailMesh();
    TrailStrip strip(mesh.Get(), LineStyle());
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    ASSERT_TRUE(strip.IsOpen());
    EXPECT_EQ(strip.GetFragment()->GetVertexQuantity(), 2);
    EXPECT_EQ(mesh->GetDecalQuantity(), 0);

    std::vector<int32_t> growthSteps;
    int32_t vertices = 2;
    for (int32_t step = 1; step <= 80; ++step) {
        const float x = 0.3f * static_cast<float>(step);
        strip.Continue(Vector3f(x, 0.0f, 0.0f), kUp, kRed);
        const Decal& decal = *strip.GetFragment();
        if (step == 1) {
            // The second pair makes the first quad and puts the fragment in the mesh.
            EXPECT_EQ(decal.GetVertexQuantity(), 4);
            EXPECT_EQ(decal.GetIndexQuantity(), 6);
            EXPECT_EQ(mesh->GetDecalQuantity(), 1);
        }
        EXPECT_NEAR(EndX(decal), x, 1e-4f) << step;
        if (decal.GetVertexQuantity() != vertices) {
            EXPECT_EQ(decal.GetVertexQuantity(), vertices + 2) << step;
            EXPECT_EQ(decal.GetIndexQuantity(), 3 * (decal.GetVertexQuantity() - 2)) << step;
            vertices = decal.GetVertexQuantity();
            growthSteps.push_back(step);
        }
    }
    EXPECT_FALSE(strip.IsStarting());
    // The starting phase ends at 1.25 m (step 5), the first turn away from no
    // direction at all comes 0.5 m later, then every 2.7 m.
    ASSERT_GE(growthSteps.size(), 6u);
    EXPECT_EQ(growthSteps[0], 1);
    EXPECT_EQ(growthSteps[1], 5);
    EXPECT_EQ(growthSteps[2], 7);
    for (size_t i = 3; i < growthSteps.size(); ++i)
        EXPECT_EQ(growthSteps[i] - growthSteps[i - 1], 9) << i;
    // Every pair lies across the run, 0.35 either side.
    const Vector3f* positions = strip.GetFragment()->GetVertices()->GetData();
    EXPECT_NEAR(positions[0].z, -0.35f, 1e-5f);
    EXPECT_NEAR(positions[1].z, 0.35f, 1e-5f);
    EXPECT_NEAR(positions[vertices - 1].z - positions[vertices - 2].z, 0.7f, 1e-5f);
}

TEST(TrailStrip, TurnAddsAQuadOnceTheSegmentPassesHalfAMetre)
{
    TrailStrip strip(nullptr, LineStyle());
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    float x = 0.0f;
    for (int32_t step = 1; step <= 30; ++step) {
        x += 0.3f;
        strip.Continue(Vector3f(x, 0.0f, 0.0f), kUp, kRed);
    }
    const int32_t straight = strip.GetFragment()->GetVertexQuantity();
    // Now 30 degrees to the side: 0.3 m steps, the direction change is about
    // 0.26 at once, so the quad comes at the second step (0.6 m).
    const Vector3f turn(0.866f * 0.3f, 0.0f, 0.5f * 0.3f);
    Vector3f at(x, 0.0f, 0.0f);
    // Bring the last fixed pair up to the racer first, on the straight.
    int32_t guard = 0;
    while (strip.GetFragment()->GetVertexQuantity() == straight && guard++ < 20) {
        at.x += 0.3f;
        strip.Continue(at, kUp, kRed);
    }
    const int32_t fixedCount = strip.GetFragment()->GetVertexQuantity();
    at = at + turn;
    strip.Continue(at, kUp, kRed);
    EXPECT_EQ(strip.GetFragment()->GetVertexQuantity(), fixedCount) << "0.3 m is too short even in a turn";
    at = at + turn;
    strip.Continue(at, kUp, kRed);
    EXPECT_EQ(strip.GetFragment()->GetVertexQuantity(), fixedCount + 2);
}

TEST(TrailStrip, FullFragmentContinuesFromItsLastPair)
{
    Ptr<DecalLMesh> mesh = TrailMesh();
    TrailStrip strip(mesh.Get(), LineStyle());
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    Ptr<Decal> first = strip.GetFragment();
    float x = 0.0f;
    int32_t guard = 0;
    while (first->GetVertexQuantity() < TrailStrip::MAX_VERTICES && guard++ < 10000) {
        x += 0.3f;
        strip.Continue(Vector3f(x, 0.0f, 0.0f), kUp, kRed);
    }
    ASSERT_EQ(first->GetVertexQuantity(), 1000);
    ASSERT_EQ(strip.GetFragment(), first.Get());
    // Slide the end up to the next quad; that quad does not fit any more.
    guard = 0;
    while (strip.GetFragment() == first.Get() && guard++ < 20) {
        x += 0.3f;
        strip.Continue(Vector3f(x, 0.0f, 0.0f), kUp, kRed);
    }
    Decal* second = strip.GetFragment();
    ASSERT_NE(second, first.Get());
    EXPECT_EQ(first->GetVertexQuantity(), 1000);
    EXPECT_FALSE(first->Open);
    EXPECT_TRUE(second->Open);
    EXPECT_EQ(mesh->GetDecalQuantity(), 2);
    ASSERT_EQ(second->GetVertexQuantity(), 4);
    EXPECT_EQ(second->GetIndexQuantity(), 6);
    const Vector3f* from = first->GetVertices()->GetData();
    const Vector3f* to = second->GetVertices()->GetData();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(to[i], from[998 + i % 2]) << i;
    EXPECT_NEAR(from[998].x, x, 1e-3f);

    // The following steps extend the new fragment.
    for (int32_t step = 0; step < 12; ++step) {
        x += 0.3f;
        strip.Continue(Vector3f(x, 0.0f, 0.0f), kUp, kRed);
    }
    EXPECT_EQ(strip.GetFragment(), second);
    EXPECT_EQ(second->GetVertexQuantity(), 6);
    EXPECT_NEAR(EndX(*second), x, 1e-3f);
    EXPECT_EQ(first->GetVertexQuantity(), 1000);
}

TEST(TrailStrip, EndingAddsAClosingQuadWithTheEndBand)
{
    TrailStrip::Style style;
    style.halfWidth = 0.15f;
    style.skiTrackUv = true;
    style.logName = "VehicleSkidmarks";
    TrailStrip strip(nullptr, style);
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    for (int32_t step = 1; step <= 20; ++step)
        strip.Continue(Vector3f(0.3f * static_cast<float>(step), 0.0f, 0.0f), kUp, kRed);
    Ptr<Decal> decal = strip.GetFragment();
    const int32_t n = decal->GetVertexQuantity();
    ASSERT_GT(n, 4);
    const int32_t indices = decal->GetIndexQuantity();
    const Vector3f* positions = decal->GetVertices()->GetData();
    const Vector3f endPair[2] = {positions[n - 2], positions[n - 1]};
    const Vector3f fixedPair[2] = {positions[n - 4], positions[n - 3]};
    strip.End();
    EXPECT_FALSE(strip.IsOpen());
    EXPECT_FALSE(decal->Open);
    ASSERT_EQ(decal->GetVertexQuantity(), n + 2);
    ASSERT_EQ(decal->GetIndexQuantity(), indices + 6);
    EXPECT_EQ(positions[n], endPair[0]);
    EXPECT_EQ(positions[n + 1], endPair[1]);
    EXPECT_EQ(positions[n - 2], fixedPair[0]);
    EXPECT_EQ(positions[n - 1], fixedPair[1]);
    const int32_t* index = decal->GetIndices()->GetData() + indices;
    const int32_t expected[6] = {n - 2, n - 1, n, n - 1, n + 1, n};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(index[i], expected[i]) << i;
    const Vector2f* uv = decal->GetTextureCoordinates()->GetData();
    EXPECT_EQ(uv[n - 2], Vector2f(0.0f, 0.875f));
    EXPECT_EQ(uv[n - 1], Vector2f(0.333f, 0.875f));
    EXPECT_EQ(uv[n], Vector2f(0.0f, 1.0f));
    EXPECT_EQ(uv[n + 1], Vector2f(0.333f, 1.0f));
}

TEST(TrailStrip, ShortFragmentEndsWithoutClosingQuad)
{
    TrailStrip strip(nullptr, LineStyle());
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    strip.Continue(Vector3f(0.3f, 0.0f, 0.0f), kUp, kRed);
    Ptr<Decal> decal = strip.GetFragment();
    strip.End();
    EXPECT_EQ(decal->GetVertexQuantity(), 4);
    EXPECT_EQ(decal->GetIndexQuantity(), 6);
    EXPECT_FALSE(strip.IsOpen());
}

TEST(TrailStrip, VBandRunsUpThenBackAndForth)
{
    struct Case {
        float previous;
        float step;
        bool up;
        float v;
        bool upAfter;
    };
    const Case cases[] = {
        {0.0f, 0.27f, true, 0.27f, true},     // plain step up
        {0.5f, 0.375f, true, 0.875f, true},   // lands on the top exactly
        {0.81f, 0.27f, true, 0.54f, false},   // overshoot 0.205, the step back is whole: turns down
        {0.85f, 0.03f, true, 0.82f, false},   // the same with a small overshoot
        {0.2f, 0.7f, true, 0.875f, true},     // the step back would fall short more: stays at the top
        {0.54f, 0.27f, false, 0.27f, false},  // plain step down
        {0.27f, 0.27f, false, 0.54f, true},   // turns up at the bottom
        {0.13f, 0.01f, false, 0.14f, true},   // a small undershoot turns up
        {0.8f, 0.7f, false, 0.125f, false},   // the step back would fall short more: stays at the bottom
        {0.5f, 0.0f, true, 0.5f, true},       // no step keeps the value
    };
    for (const Case& c : cases) {
        bool up = c.up;
        EXPECT_NEAR(TrailStrip::NextV(c.previous, c.step, up), c.v, 1e-6f) << c.previous << " " << c.step;
        EXPECT_EQ(up, c.upAfter) << c.previous << " " << c.step;
    }
}

TEST(TrailStrip, SkiTrackVStartsAtZeroAndStaysInTheBand)
{
    TrailStrip::Style style;
    style.skiTrackUv = true;
    TrailStrip strip(nullptr, style);
    strip.Start(Vector3f(0.0f, 0.0f, 0.0f), kUp, Vector3f(0.0f, 0.0f, 1.0f), kRed);
    for (int32_t step = 1; step <= 400; ++step)
        strip.Continue(Vector3f(0.3f * static_cast<float>(step), 0.0f, 0.0f), kUp, kRed);
    const Decal& decal = *strip.GetFragment();
    const Vector2f* uv = decal.GetTextureCoordinates()->GetData();
    EXPECT_EQ(uv[0], Vector2f(0.0f, 0.0f));
    EXPECT_EQ(uv[1], Vector2f(0.333f, 0.0f));
    bool sawDown = false;
    for (int32_t pair = 1; pair < decal.GetVertexQuantity() / 2; ++pair) {
        EXPECT_EQ(uv[2 * pair].y, uv[2 * pair + 1].y) << pair;
        EXPECT_EQ(uv[2 * pair].x, 0.0f) << pair;
        EXPECT_EQ(uv[2 * pair + 1].x, 0.333f) << pair;
        EXPECT_LE(uv[2 * pair].y, 0.875f) << pair;
        if (pair > 3) {
            EXPECT_GE(uv[2 * pair].y, 0.125f) << pair;
        }
        if (uv[2 * pair].y < uv[2 * pair - 2].y)
            sawDown = true;
    }
    EXPECT_TRUE(sawDown);
}

TEST(SkierTracks, ColourIsWhiteInSnowElseGreyTowardsWhite)
{
    ScriptedRacer racer;
    racer.strength = 0.5f;
    int32_t weather = 4;
    SkierTracks tracks(nullptr, &racer, &weather, nullptr, nullptr);
    EXPECT_EQ(tracks.TrackColor(0), ColorRGBA(1.0f, 1.0f, 1.0f, 0.7f));
    weather = 3;
    EXPECT_EQ(tracks.TrackColor(0), ColorRGBA(0.5f, 0.5f, 0.5f, 0.7f));
    EXPECT_EQ(tracks.TrackColor(255), ColorRGBA(1.0f, 1.0f, 1.0f, 0.7f));
    const ColorRGBA half = tracks.TrackColor(51);
    EXPECT_FLOAT_EQ(half.r, 0.6f);
    racer.strength = 0.95f;
    EXPECT_EQ(tracks.TrackColor(0).a, 1.0f);
    racer.strength = -0.5f;
    EXPECT_EQ(tracks.TrackColor(0).a, 0.0f);
    racer.strength = 0.5f;
    racer.faded = true;
    racer.fade = 0.0f;
    EXPECT_EQ(tracks.TrackColor(0).a, 0.0f);
}

TEST(SkierTracks, LaysTwoTracksWhileFastOnTheGroundAndClosesThemInTheAir)
{
    FlatGround ground;
    EvenFeatures features(255);
    ScriptedRacer racer;
    int32_t weather = 1;
    Ptr<DecalLMesh> mesh = TrailMesh();
    SkierTracks tracks(mesh.Get(), &racer, &weather, &features, &ground);
    double time = 0.0;
    auto step = [&]() {
        racer.body.x += 0.3f;
        time += 0.01;
        tracks.StepUpdate(time);
    };
    step();
    EXPECT_TRUE(tracks.GetStrip(0).IsOpen());
    EXPECT_TRUE(tracks.GetStrip(1).IsOpen());
    EXPECT_EQ(tracks.GetFeatureValue(0), 255);
    const Vector3f* left = tracks.GetStrip(0).GetFragment()->GetVertices()->GetData();
    EXPECT_NEAR(left[0].z, -0.35f, 1e-5f);
    EXPECT_NEAR(left[1].z, -0.05f, 1e-5f);
    EXPECT_NEAR(left[0].y, 0.04f, 1e-6f);
    for (int32_t i = 0; i < 30; ++i)
        step();
    EXPECT_EQ(mesh->GetDecalQuantity(), 2);

    racer.ground = false;
    step();
    EXPECT_FALSE(tracks.GetStrip(0).IsOpen());
    EXPECT_FALSE(tracks.GetStrip(1).IsOpen());
    EXPECT_FALSE(tracks.IsOnGround(0));
    step();
    EXPECT_FALSE(tracks.GetStrip(0).IsOpen());

    racer.ground = true;
    step();
    EXPECT_TRUE(tracks.GetStrip(0).IsOpen());
    racer.speed = 4.9f;
    step();
    EXPECT_FALSE(tracks.GetStrip(0).IsOpen());
    racer.speed = 30.0f;
    racer.faded = true;
    racer.fade = 0.4f;
    step();
    EXPECT_FALSE(tracks.GetStrip(0).IsOpen());
    racer.fade = 0.5f;
    step();
    EXPECT_TRUE(tracks.GetStrip(0).IsOpen());

    // A step that is not newer changes nothing and marks the trails not updated.
    const int32_t vertices = tracks.GetStrip(0).GetFragment()->GetVertexQuantity();
    tracks.StepUpdate(time);
    EXPECT_FALSE(tracks.WasUpdated());
    EXPECT_EQ(tracks.GetStrip(0).GetFragment()->GetVertexQuantity(), vertices);

    tracks.Clear();
    EXPECT_FALSE(tracks.GetStrip(0).IsOpen());
    EXPECT_FALSE(tracks.GetStrip(1).IsOpen());
}

// Whether each vertex of the fragment lies in its bound.
bool BoundHoldsVertices(const Decal& decal)
{
    const BoundingVolume* bound = decal.GetModelBound();
    const Vector3f* positions = decal.GetVertices()->GetData();
    for (int32_t v = 0; v < decal.GetVertexQuantity(); ++v) {
        if ((positions[v] - bound->GetCenter()).Length() > bound->GetRadius() + 1e-4f)
            return false;
    }
    return decal.GetVertexQuantity() > 0;
}

// The decal mesh draws only the fragments whose bound the camera sees; no
// scene walk updates a decal, so the tracks keep the bounds themselves: the
// open fragments' once a drawn frame, a closed fragment's when it closes.
TEST(SkierTracks, TheCameraSeesTheTracksOnceAFrameIsDrawnAndAfterTheyClose)
{
    FlatGround ground;
    EvenFeatures features(255);
    ScriptedRacer racer;
    racer.body = Vector3f(0.0f, 0.0f, -20.0f);
    int32_t weather = 1;
    Ptr<DecalLMesh> mesh = TrailMesh();
    SkierTracks tracks(mesh.Get(), &racer, &weather, &features, &ground);
    // Looks down -z from the origin: the tracks run across its view at z -20.
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
    double time = 0.0;
    for (int32_t i = 0; i < 30; ++i) {
        racer.body.x += 0.3f;
        time += 0.01;
        tracks.StepUpdate(time);
    }
    tracks.Update();
    tracks.UpdateBounds();
    for (int32_t ski = 0; ski < 2; ++ski) {
        ASSERT_TRUE(tracks.GetStrip(ski).IsOpen()) << ski;
        EXPECT_TRUE(BoundHoldsVertices(*tracks.GetStrip(ski).GetFragment())) << ski;
    }
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(mesh->HasContent());

    // In the air both tracks close with their closing quads.
    racer.ground = false;
    racer.body.x += 0.3f;
    tracks.StepUpdate(time + 0.01);
    ASSERT_FALSE(tracks.GetStrip(0).IsOpen());
    ASSERT_EQ(mesh->GetDecalQuantity(), 2);
    for (int32_t d = 0; d < 2; ++d)
        EXPECT_TRUE(BoundHoldsVertices(*mesh->GetDecal(d))) << d;
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(mesh->HasContent());
}

TEST(RacingLines, StartsOnTheThirdStepAndEndsOnAFall)
{
    FlatGround ground;
    ScriptedRacer racer;
    Ptr<DecalLMesh> mesh = TrailMesh();
    Ptr<RacingLines> lines(new RacingLines(&racer, mesh.Get(), ColorRGBA(0.0f, 0.0f, 1.0f, 0.8f), &ground));
    EXPECT_STREQ(lines->GetType().GetName(), "RacingLines");
    double time = 0.0;
    auto step = [&]() {
        racer.body.x += 0.3f;
        time += 0.01;
        lines->StepUpdate(time);
    };
    step();
    step();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    step();
    EXPECT_TRUE(lines->GetStrip().IsOpen());
    EXPECT_EQ(lines->GetStepCounter(), 3);
    for (int32_t i = 0; i < 10; ++i)
        step();
    Ptr<Decal> fragment = lines->GetStrip().GetFragment();
    EXPECT_EQ(fragment->GetColors()->GetData()[0], ColorRGBA(0.0f, 0.0f, 1.0f, 0.8f));

    // The frame update slides the end to the drawn pose.
    racer.body.x += 0.1f;
    lines->Update();
    EXPECT_NEAR(EndX(*fragment), racer.body.x, 1e-4f);

    racer.fallen = true;
    step();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    EXPECT_FALSE(fragment->Open);
    EXPECT_EQ(lines->GetStepCounter(), 0);
    racer.fallen = false;
    step();
    step();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    step();
    EXPECT_TRUE(lines->GetStrip().IsOpen());
    EXPECT_NE(lines->GetStrip().GetFragment(), fragment.Get());
}

// A restart: the open line ends where it lies and a new one begins, a few
// steps into the run again, even when the racer's clock starts over.
TEST(RacingLines, ResetEndsTheLineAndStartsAFreshOneWhateverTheClock)
{
    FlatGround ground;
    ScriptedRacer racer;
    Ptr<DecalLMesh> mesh = TrailMesh();
    Ptr<RacingLines> lines(new RacingLines(&racer, mesh.Get(), ColorRGBA(0.0f, 0.0f, 1.0f, 0.8f), &ground));
    double time = 0.0;
    auto step = [&]() {
        racer.body.x += 0.3f;
        time += 0.01;
        lines->StepUpdate(time);
    };
    for (int32_t i = 0; i < 20; ++i)
        step();
    ASSERT_TRUE(lines->GetStrip().IsOpen());
    Ptr<Decal> fragment = lines->GetStrip().GetFragment();
    const int32_t laid = fragment->GetVertexQuantity();

    lines->Reset();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    EXPECT_FALSE(fragment->Open);
    EXPECT_EQ(lines->GetStepCounter(), 0);
    EXPECT_FALSE(lines->WasUpdated());
    // The ended fragment keeps what was laid (plus its closing quad), and the
    // frame update does not slide it on.
    const int32_t closed = fragment->GetVertexQuantity();
    EXPECT_GE(closed, laid);
    racer.body.x += 0.1f;
    lines->Update();
    EXPECT_EQ(fragment->GetVertexQuantity(), closed);

    // The racer starts over from the beginning of the course and its clock.
    time = 0.0;
    racer.body = Vector3f(0.0f, 0.0f, 0.0f);
    step();
    step();
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    step();
    ASSERT_TRUE(lines->GetStrip().IsOpen());
    EXPECT_NE(lines->GetStrip().GetFragment(), fragment.Get());
    EXPECT_NEAR(lines->GetStrip().GetFragment()->GetVertices()->GetData()[0].x, 0.9f, 1e-4f);

    // Resetting a line with nothing open leaves nothing open.
    Ptr<RacingLines> idle(new RacingLines(&racer, mesh.Get(), ColorRGBA(0.0f, 0.0f, 1.0f, 0.8f), &ground));
    idle->Reset();
    EXPECT_FALSE(idle->GetStrip().IsOpen());
}

TEST(RacingLines, FadedRacerFadesTheLine)
{
    FlatGround ground;
    ScriptedRacer racer;
    Ptr<RacingLines> lines(new RacingLines(&racer, nullptr, ColorRGBA(1.0f, 1.0f, 0.0f, 0.8f), &ground));
    racer.faded = true;
    racer.fade = 0.5f;
    lines->StepUpdate(0.01);
    EXPECT_FLOAT_EQ(lines->GetColor().a, 0.4f);
    racer.racing = false;
    racer.fade = 0.25f;
    lines->StepUpdate(0.02);
    EXPECT_FLOAT_EQ(lines->GetColor().a, 0.4f);
}

TEST(RacingLines, WithoutGroundLaysNothing)
{
    ScriptedRacer racer;
    Ptr<RacingLines> lines(new RacingLines(&racer, nullptr, ColorRGBA(1.0f, 1.0f, 0.0f, 0.8f), nullptr));
    LogCapture log;
    for (int32_t i = 1; i <= 5; ++i)
        lines->StepUpdate(0.01 * i);
    EXPECT_FALSE(lines->GetStrip().IsOpen());
    EXPECT_EQ(log.Count("RacingLines::SetLinePos() failed"), 5);
}

} // namespace TrailsTestLocal
