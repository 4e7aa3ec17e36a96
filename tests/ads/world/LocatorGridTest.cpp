#include "ads/world/LocatorGrid.h"

#include "ads/AdDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace LocatorGridTestLocal {

using namespace Ro3;

namespace {

std::unique_ptr<AdLocatorItem> ItemAt(float lx, float ly)
{
    auto item = std::make_unique<AdLocatorItem>();
    item->lx = lx;
    item->ly = ly;
    return item;
}

} // namespace

TEST(LocatorGridTest, DefinitionCoordinatesRoundToTheirCells)
{
    struct Case {
        float u, v;
        int32_t x, y;
    };
    const Case cases[] = {{2.4f, -0.6f, 2, 2}, {0.5f, 0.5f, 1, 0}, {-0.5f, 1.49f, -1, 0}, {0.49f, 2.5f, 0, -2}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        LocatorGrid::GetCell(Vector2f(c.u, c.v), x, y);
        EXPECT_EQ(x, c.x) << c.u << "," << c.v;
        EXPECT_EQ(y, c.y) << c.u << "," << c.v;
    }
    EXPECT_LT(LocatorGrid::Round(std::numeric_limits<float>::quiet_NaN()), -1000);
    EXPECT_LT(LocatorGrid::Round(3.0e10f), -1000);
}

TEST(LocatorGridTest, GridSpansThePlainLocatorsAndALaterItemWins)
{
    std::vector<std::unique_ptr<AdDefinition>> definitions;
    auto fence = std::make_unique<AdLocatorDefinition>("fence", "ad", "def", nullptr);
    fence->AddItem(ItemAt(0, 0));
    fence->AddItem(ItemAt(2.9f, 1));
    fence->AddItem(ItemAt(2, 1));
    AdLocatorDefinition* fencePointer = fence.get();
    definitions.push_back(std::move(fence));
    auto spin = std::make_unique<AdRotatingDefinition>("spin", "ad", nullptr);
    spin->AddItem(ItemAt(7, 7));
    AdRotatingDefinition* spinPointer = spin.get();
    definitions.push_back(std::move(spin));

    LocatorGrid grid(definitions);
    EXPECT_EQ(grid.GetWidth(), 3);
    EXPECT_EQ(grid.GetHeight(), 2);
    grid.Fill(*fencePointer);
    EXPECT_EQ(grid.GetItem(0, 0), 0);
    EXPECT_EQ(grid.GetItem(2, 1), 2);
    EXPECT_EQ(grid.GetItem(1, 1), -1);
    EXPECT_EQ(grid.GetItem(3, 0), -1);
    EXPECT_EQ(grid.GetItem(-1, 0), -1);
    // A rotating mesh's positions do not size the grid; filled, they clamp.
    grid.Fill(*spinPointer);
    EXPECT_EQ(grid.GetItem(2, 1), 0);
    EXPECT_EQ(grid.GetItem(0, 0), -1);

    std::vector<std::unique_ptr<AdDefinition>> hostile;
    auto far = std::make_unique<AdLocatorDefinition>("far", "ad", "def", nullptr);
    far->AddItem(ItemAt(1.0e9f, std::numeric_limits<float>::quiet_NaN()));
    hostile.push_back(std::move(far));
    LocatorGrid bounded(hostile);
    EXPECT_EQ(bounded.GetWidth(), LocatorGrid::MAX_SIDE);
    EXPECT_EQ(bounded.GetHeight(), 1);
}

TEST(LocatorGridTest, UnitSquareMovesIntoTheItemsRectangle)
{
    const Vector2f mapped = LocatorGrid::MapIntoRectangle(Vector2f(0.5f, 0.5f), Vector2f(0, 0.25f), Vector2f(1, 0.5f));
    EXPECT_FLOAT_EQ(mapped.x, 0.5f);
    EXPECT_FLOAT_EQ(mapped.y, 0.375f);
    const Vector2f same = LocatorGrid::MapIntoRectangle(Vector2f(0.3f, 0.7f), Vector2f(0, 0), Vector2f(1, 1));
    EXPECT_FLOAT_EQ(same.x, 0.3f);
    EXPECT_FLOAT_EQ(same.y, 0.7f);
}

} // namespace LocatorGridTestLocal
