#include "race/cameras/TvCameraQV.h"

#include "FakeCameraSource.h"

#include <gtest/gtest.h>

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

} // namespace TvCameraQVTestLocal
