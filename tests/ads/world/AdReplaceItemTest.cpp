#include "ads/world/AdReplaceItem.h"

#include "ads/AdDefinitions.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

namespace AdReplaceItemTestLocal {

using namespace Ro3;

TEST(AdReplaceItemTest, OnePictureForSeveralDefinitionsIsOneItemWithOneTargetEach)
{
    AdReplacementDefinition board("board", "banner.png", "ad", 0, 0, 1, 1, 3, 20, 0);
    AdReplacementDefinition fence("fence", "banner.png", "ad", 0, 0, 1, 1, 4, 20, 0);
    Ptr<Node> boardMesh(new Node());
    Ptr<Node> fenceMesh(new Node());
    AdReplaceItemList items;
    AdReplaceItem* first = items.Append("banner.png");
    first->AddTarget(AdReplaceTarget(&board, 0, boardMesh.Get()));
    AdReplaceItem* second = items.Append("banner.png");
    EXPECT_EQ(second, first);
    second->AddTarget(AdReplaceTarget(&fence, 0, fenceMesh.Get()));
    second->AddTarget(AdReplaceTarget(&board, 0, boardMesh.Get()));
    second->AddTarget(AdReplaceTarget(&board, 1, boardMesh.Get()));
    EXPECT_EQ(items.GetQuantity(), 1);
    ASSERT_EQ(first->GetTargets().size(), 3u);
    EXPECT_EQ(first->GetTargets()[1].definition, &fence);
    EXPECT_EQ(first->GetTargets()[2].layer, 1);
}

TEST(AdReplaceItemTest, NamesSharingAHashKeepItemsOfTheirOwn)
{
    // 'A' * 33 + 'a' == 'B' * 33 + '@'.
    ASSERT_EQ(String("Aa.png").GetHash(), String("B@.png").GetHash());
    AdReplaceItemList items;
    AdReplaceItem* a = items.Append("Aa.png");
    AdReplaceItem* b = items.Append("B@.png");
    EXPECT_NE(a, b);
    EXPECT_STREQ(b->GetFileName().GetText(), "B@.png");
    EXPECT_EQ(items.Find("Aa.png"), a);
    EXPECT_EQ(items.Find("B@.png"), b);
    EXPECT_EQ(items.Find("Ab.png"), nullptr);
    EXPECT_EQ(items.GetQuantity(), 2);
    AdReplaceItem* empty = items.Append("");
    EXPECT_TRUE(empty->GetFileName().IsEmpty());
    items.Clear();
    EXPECT_EQ(items.GetQuantity(), 0);
    EXPECT_EQ(items.Find("Aa.png"), nullptr);
}

} // namespace AdReplaceItemTestLocal
