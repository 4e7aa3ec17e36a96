#include "net/records/NamedObjectItem.h"

#include "net/records/PlayerInfo.h"

#include <gtest/gtest.h>
#include <vector>

namespace NamedObjectItemTestLocal {

using namespace Ro3;

TEST(NamedObjectItem, StartsWithItsValueNoNameAndNoObject)
{
    const NamedObjectItem empty;
    EXPECT_EQ(0, empty.GetValue());
    EXPECT_STREQ("", empty.GetName().GetText());
    EXPECT_EQ(nullptr, empty.GetObject());
    const NamedObjectItem item(-7);
    EXPECT_EQ(-7, item.GetValue());
    EXPECT_EQ(nullptr, item.GetObject());
}

TEST(NamedObjectItem, HoldsItsObjectCountedUntilReplacedOrGone)
{
    const int32_t liveBefore = Object::GetLiveObjectCount();
    {
        std::vector<NamedObjectItem> items;
        Ptr<PlayerInfo> player(new PlayerInfo());
        player->SetNick(L"ann");
        items.emplace_back(3);
        items.back().SetName("rank");
        items.back().SetObject(player.Get());
        EXPECT_EQ(2, player->GetReferenceCount());
        // A copy of the item (the lists copy their entries) counts once more.
        items.push_back(items.back());
        EXPECT_EQ(3, player->GetReferenceCount());
        EXPECT_STREQ("rank", items[1].GetName().GetText());
        EXPECT_EQ(3, items[1].GetValue());
        // The caller's reference may go: the items keep the object alive.
        PlayerInfo* held = player.Get();
        player = nullptr;
        ASSERT_EQ(held, items[0].GetObject());
        EXPECT_EQ(L"ann", static_cast<PlayerInfo*>(items[0].GetObject())->GetNick());
        items[0].SetObject(nullptr);
        EXPECT_EQ(nullptr, items[0].GetObject());
        EXPECT_EQ(1, held->GetReferenceCount());
    }
    // The last item took the object with it.
    EXPECT_EQ(liveBefore, Object::GetLiveObjectCount());
}

} // namespace NamedObjectItemTestLocal
