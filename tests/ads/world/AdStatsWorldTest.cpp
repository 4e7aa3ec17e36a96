#include "ads/world/AdStatsWorld.h"

#include "ads/AdCollection.h"
#include "ads/world/AdSceneTestSupport.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace AdStatsWorldTestLocal {

using AdSceneTest::LookDownZ;
using AdSceneTest::MakeMesh;
using AdSceneTest::Quad;
using Ro3::AdStatsWorld;
using Ro3::Ptr;
using Ro3::Vector3f;

const float kWholeRectangle[4] = {0.0f, 0.0f, 1.0f, 1.0f};

struct Scene {
    Ptr<Ro3::Node> root{new Ro3::Node()};
    AdStatsWorld stats{nullptr, root.Get(), nullptr, AdStatsWorld::MODE_MOVING};

    Ro3::AdWorldSlot* AddMesh(const AdSceneTest::Triangles& triangles, const char* layer = "adUV",
                              const float* bannerRectangle = kWholeRectangle, int32_t bannerIndex = 0)
    {
        Ptr<Ro3::LMesh> mesh = MakeMesh(triangles, "board", "adUV");
        root->AttachChild(mesh.Get());
        return stats.AddSlotRect(mesh.Get(), 3, 503, bannerIndex, 20, Ro3::String(layer), kWholeRectangle,
                                 bannerRectangle);
    }

    // Frames of 20 ms from 0.02 s on, for the given seconds.
    void Run(Ro3::Camera* camera, double from, double seconds)
    {
        const int frames = static_cast<int>(seconds * 50.0 + 0.5);
        for (int i = 0; i <= frames; ++i)
            stats.Update(from + 0.02 * i, camera);
    }
};

TEST(AdStatsWorld, AQuadOfTheSlotsLayerGivesOneRectangleWithTheBannersCornersOnTheMesh)
{
    Scene scene;
    const float inner[4] = {0.25f, 0.0f, 0.75f, 0.5f};
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-4, -2, 4, 2, -10), "adUV", inner);
    ASSERT_EQ(slot->GetInstanceCount(), 1);
    const auto& corners = slot->GetInstance(0)->GetCorners();
    // u 0.25..0.75 of x -4..4, v 0..0.5 from the top (y 2) down to y 0.
    EXPECT_NEAR(corners[0].x, -2.0f, 1e-4f);
    EXPECT_NEAR(corners[0].y, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[2].x, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[2].y, 0.0f, 1e-4f);
    EXPECT_NEAR(corners[2].z, -10.0f, 1e-4f);
    EXPECT_EQ(scene.stats.GetClusters().GetQuantity(), 1);
}

TEST(AdStatsWorld, ANodeInPlaceOfAMeshGivesASlotWithoutRectangles)
{
    Scene scene;
    Ptr<Ro3::Node> node(new Ro3::Node());
    Ro3::AdWorldSlot* slot =
        scene.stats.AddSlotRect(node.Get(), 3, 503, 0, 20, Ro3::String("adUV"), kWholeRectangle, kWholeRectangle);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetInstanceCount(), 0);
    EXPECT_EQ(scene.stats.GetSlotQuantity(), 1);
}

TEST(AdStatsWorld, AQuarterOfTheScreenForTwoSecondsCountsTwoSecondsAndHalfASecondOfIntegral)
{
    Scene scene;
    // x and y -5..5 at distance 10 cover the middle half of each screen axis.
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-5, -5, 5, 5, -10));
    auto camera = LookDownZ();
    scene.Run(camera.Get(), 1.0, 2.0);
    EXPECT_NEAR(slot->GetTimeSum(), 2.0f, 1e-3f);
    EXPECT_NEAR(slot->GetIntegralSum(), 0.5f, 1e-3f);
    // The only banner on the screen: the top share class.
    EXPECT_NEAR(slot->GetTime(4), 2.0f, 1e-3f);
    EXPECT_EQ(slot->GetCount(), 1);
}

TEST(AdStatsWorld, TheBackOfABannerCountsNothing)
{
    Scene scene;
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-5, -5, 5, 5, -10));
    auto camera = LookDownZ(Vector3f(0, 0, -20), true);
    scene.Run(camera.Get(), 1.0, 1.0);
    EXPECT_EQ(slot->GetTimeSum(), 0.0f);
    EXPECT_EQ(slot->GetCount(), 0);
}

TEST(AdStatsWorld, ABannerFartherThan300UnitsCountsNothing)
{
    Scene scene;
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-50, -50, 50, 50, -310));
    auto camera = LookDownZ();
    scene.Run(camera.Get(), 1.0, 1.0);
    EXPECT_EQ(slot->GetTimeSum(), 0.0f);
}

TEST(AdStatsWorld, ABannerMostlyOutOfViewCountsNothingAndOneMostlyInViewCountsItsVisiblePart)
{
    // x -5..15 at distance 10: the part right of x = 10 (a quarter) is cut off.
    Scene mostlyIn;
    Ro3::AdWorldSlot* in = mostlyIn.AddMesh(Quad(-14, -5, 16, 5, -10));
    auto camera = LookDownZ();
    mostlyIn.Run(camera.Get(), 1.0, 1.0);
    // 30 units wide, 24 of them in view: 0.8 is not enough.
    EXPECT_EQ(in->GetTimeSum(), 0.0f);

    Scene nearlyAll;
    Ro3::AdWorldSlot* nearly = nearlyAll.AddMesh(Quad(-8, -5, 12, 5, -10));
    nearlyAll.Run(camera.Get(), 1.0, 1.0);
    EXPECT_NEAR(nearly->GetTimeSum(), 1.0f, 1e-3f);
    // The visible part: x -8..10 → screen 0.1..1.0, y 0.25..0.75.
    EXPECT_NEAR(nearly->GetIntegralSum(), 0.9f * 0.5f, 1e-3f);
}

TEST(AdStatsWorld, RectanglesOfAMovingSceneFollowTheirMesh)
{
    Scene scene;
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-5, -5, 5, 5, -10));
    auto camera = LookDownZ();
    scene.Run(camera.Get(), 1.0, 1.0);
    const float seen = slot->GetTimeSum();
    EXPECT_NEAR(seen, 1.0f, 1e-3f);
    // The board moves behind the camera: counting stops.
    slot->GetMesh()->GetLocal().SetTranslate(Vector3f(0, 0, 30));
    scene.Run(camera.Get(), 2.1, 1.0);
    EXPECT_NEAR(slot->GetTimeSum(), seen, 1e-3f);
    EXPECT_NEAR(slot->GetInstance(0)->GetCenter().z, 20.0f, 1e-4f);
}

TEST(AdStatsWorld, TwoEqualBannersOnTheScreenEachCountInTheMiddleClass)
{
    Scene scene;
    Ro3::AdWorldSlot* left = scene.AddMesh(Quad(-8, -2, -2, 2, -10), "adUV", kWholeRectangle, 0);
    Ro3::AdWorldSlot* right = scene.AddMesh(Quad(2, -2, 8, 2, -10), "adUV", kWholeRectangle, 1);
    auto camera = LookDownZ();
    scene.Run(camera.Get(), 1.0, 1.0);
    EXPECT_NEAR(left->GetTime(2), 1.0f, 1e-3f);
    EXPECT_NEAR(right->GetTime(2), 1.0f, 1e-3f);
    EXPECT_EQ(left->GetTime(4), 0.0f);
}

TEST(AdStatsWorld, NothingIsMeasuredWithoutACameraOrAtTimeZero)
{
    Scene scene;
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-5, -5, 5, 5, -10));
    scene.stats.Update(1.0, nullptr);
    scene.stats.Update(2.0, nullptr);
    EXPECT_EQ(slot->GetTimeSum(), 0.0f);
    auto camera = LookDownZ();
    scene.stats.SetCamera(camera.Get());
    scene.stats.Update(0.0, nullptr);
    scene.stats.Update(3.0, nullptr);
    scene.stats.Update(3.5, nullptr);
    EXPECT_NEAR(slot->GetTimeSum(), 0.5f, 1e-4f);
}

TEST(AdStatsWorld, GetDataHandsEachSlotToTheCollectionAndClearsWhenAsked)
{
    Scene scene;
    Ro3::AdWorldSlot* slot = scene.AddMesh(Quad(-5, -5, 5, 5, -10));
    auto camera = LookDownZ();
    scene.Run(camera.Get(), 1.0, 1.0);
    Ro3::AdCollection collection{Ro3::String("p")};
    scene.stats.GetData(collection, true);
    ASSERT_EQ(collection.GetItemCount(), 1);
    EXPECT_NEAR(collection.GetItems()[0]->GetTimeSum(), 1.0f, 1e-3f);
    EXPECT_EQ(slot->GetTimeSum(), 0.0f);
}

TEST(AdStatsWorld, ALocatorPlaceTakesTheTrianglesOneOfWhoseVerticesMarksItsPosition)
{
    // Two quads side by side: the first marks locator position (0, 0)
    // (definition cell (0, 1)); in the second only its third vertex (index 6)
    // marks position (1, 0), the others a cell no slot has.
    AdSceneTest::Triangles quads = Quad(-5, -1, 0, 1, -10);
    const AdSceneTest::Triangles second = Quad(0, -1, 5, 1, -10);
    quads.positions.insert(quads.positions.end(), second.positions.begin(), second.positions.end());
    quads.uvs.insert(quads.uvs.end(), second.uvs.begin(), second.uvs.end());
    for (int32_t index : second.indices)
        quads.indices.push_back(index + 4);
    std::vector<Ro3::Vector2f> places(8, Ro3::Vector2f(0.1f, 0.9f));
    for (size_t i = 4; i < 8; ++i)
        places[i] = Ro3::Vector2f(5.1f, 5.1f);
    places[6] = Ro3::Vector2f(1.2f, 0.6f);
    struct Case {
        float lx, ly;
        int instances;
        float centreX;
    };
    const Case cases[] = {{1.0f, 0.0f, 1, 2.5f}, {0.0f, 0.0f, 1, -2.5f}, {3.0f, 0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        Scene scene;
        Ptr<Ro3::LMesh> mesh = MakeMesh(quads, "fence", "adUV");
        AdSceneTest::AddCoordinateLayer(mesh.Get(), "adUV", "adDef", places);
        scene.root->AttachChild(mesh.Get());
        Ro3::AdWorldSlot* slot = scene.stats.AddLocator(mesh.Get(), 1, 601, 0, 20, 1, 0, c.lx, c.ly,
                                                        kWholeRectangle, kWholeRectangle);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->GetInstanceCount(), c.instances) << c.lx;
        if (c.instances > 0) {
            EXPECT_NEAR(slot->GetInstance(0)->GetCenter().x, c.centreX, 1e-4f) << c.lx;
        }
    }
}

TEST(AdStatsWorld, ALocatorSlotNeedsBothLayers)
{
    Scene scene;
    Ptr<Ro3::LMesh> mesh = MakeMesh(Quad(-5, -5, 5, 5, -10), "fence", "adUV");
    LogCapture log;
    EXPECT_EQ(scene.stats.AddLocator(mesh.Get(), 1, 601, 0, 20, -1, 0, 0, 0, kWholeRectangle, kWholeRectangle),
              nullptr);
    EXPECT_EQ(scene.stats.AddLocator(mesh.Get(), 1, 601, 0, 20, 1, -1, 0, 0, kWholeRectangle, kWholeRectangle),
              nullptr);
    EXPECT_TRUE(log.Contains(std::string("AdStatsWorld::AddLocator: ERROR, defLayer undefined.")));
    EXPECT_TRUE(log.Contains(std::string("AdStatsWorld::AddLocator: ERROR, uvLayer undefined.")));
    EXPECT_EQ(scene.stats.GetSlotQuantity(), 0);
}

} // namespace AdStatsWorldTestLocal
