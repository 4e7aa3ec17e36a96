#include "race/cameras/TvCameraQV.h"

#include "FakeCameraSource.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace TvCameraQVTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

TEST(TvCameraQV, AimsAtTheModelAndNotesACrashBeforeTheFinish)
{
    auto source = std::make_shared<FakeCameraSource>();
    Array<Ptr<ReplayCamera>> spots(0, 1);
    Ptr<TvCameraQV> camera(new TvCameraQV(source, &spots, 75.0f, 0.25f, 500.0f));
    camera->Update(1.0); // no racer: the engine update alone
    EXPECT_FALSE(camera->IsRacerCrashed());

    GameCameraRacer& racer = source->AddRacer(Vector3f(1.0f, 2.0f, 3.0f));
    racer.modelTranslation = Vector3f(1.0f, 3.0f, 3.0f);
    source->focus = 0;
    camera->Reset();
    EXPECT_EQ(camera->target, Vector3f(1.0f, 3.0f, 3.0f));
    EXPECT_EQ(camera->prevTarget, camera->target);

    struct Case {
        bool crashed;
        bool finished;
        bool flag;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        source->racers[0].crashed = c.crashed;
        source->racers[0].finished = c.finished;
        source->racers[0].modelTranslation.z += 1.0f;
        camera->Update(2.0);
        EXPECT_EQ(camera->IsRacerCrashed(), c.flag) << c.crashed << c.finished;
        EXPECT_EQ(camera->target, source->racers[0].modelTranslation);
    }
}

// The race shows a fallen racer through the TV camera: with the demo track's
// cameras it looks at the racer wherever the racer lies, on the course or
// beside it, and zooms to it, instead of looking along its placement at an
// empty slope.
TEST(TvCameraQV, TheDemoTracksCamerasLookAtAFallenRacer)
{
    std::ifstream in(RO3_CONTENT_DIR "/scene/demo/demo_cam.wmof", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Ro3Test::LoadedObjects loaded = Ro3Test::LoadObjects(bytes);
    ASSERT_TRUE(loaded.loaded && loaded.linked);
    Array<Ptr<ReplayCamera>> spots(0, 1);
    for (const Ptr<Object>& object : loaded.topLevel)
        if (ReplayCamera* spot = Ro3Test::As<ReplayCamera>(object))
            spots.Append(Ptr<ReplayCamera>(spot));
    ASSERT_EQ(spots.GetQuantity(), 5);

    auto source = std::make_shared<FakeCameraSource>();
    Ptr<TvCameraQV> camera(new TvCameraQV(source, &spots, 75.0f, 0.25f, 500.0f));
    source->AddRacer(Vector3f(0.0f, 0.0f, 0.0f));
    source->focus = 0;
    // Fallen on the course line near the first gate, beside the course after
    // skiing straight on from the start, and far down the course.
    const Vector3f places[] = {{19.3f, -32.9f, -70.9f}, {34.4f, -36.1f, -77.7f}, {-15.0f, -190.0f, -410.0f}};
    for (const Vector3f& place : places) {
        source->racers[0].crashed = true;
        source->racers[0].modelTranslation = place;
        camera->Reset();
        for (int32_t frame = 1; frame <= 50; ++frame)
            camera->Update(0.04 * frame);
        ASSERT_GE(camera->GetCurrentSpot(), 0) << place.z;
        EXPECT_TRUE(camera->IsRacerCrashed());
        EXPECT_LT((camera->GetLookAt() - place).Length(), 0.01f) << place.z;
        // The view runs from the camera through the racer.
        const Vector3f toRacer = place - camera->GetLocation();
        const Vector3f view = camera->GetLookAt() - camera->GetLocation();
        EXPECT_GT(toRacer.Dot(view) / (toRacer.Length() * view.Length()), 0.999f) << place.z;
        // Zoomed in: a racer some tens of metres away is no speck.
        EXPECT_LT(camera->GetCurrentFov(), 45.0f) << place.z;
    }
}

} // namespace TvCameraQVTestLocal
