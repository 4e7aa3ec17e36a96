/*
 * Checks how a ghost ranking record is filled from a comma-separated row, by its constructors and
 * by the type factory. The row test reads into a record that already holds other values, so it
 * sees what ReadLine overwrites and what it leaves. The other tests pin the resting values that
 * constructors, Reset and factory share, where the extra number is -1 and not 0.
 */
#include "net/records/GhostRankInfo.h"

#include "core/objects/Ptr.h"

#include <gtest/gtest.h>

#include <string>

namespace GhostRankInfoTestLocal {

using namespace Ro3;

TEST(GhostRankInfo, ReadsRankNameTimeValueAndEditionFromARow)
{
    struct Case {
        const wchar_t* row;
        int32_t rank;
        const wchar_t* name;
        int32_t time;
        float value;
        const char* edition;
    };
    const Case cases[] = {
        {L"(3,Bob,61234,12.5,de)", 3, L"Bob", 61234, 12.5f, "de"},
        {L"3,Bob,61234,12.5,de", 3, L"Bob", 61234, 12.5f, "de"},
        {L"(7,J\u00f6rg,900,0.25,at)", 7, L"J\u00f6rg", 900, 0.25f, "at"},
        // Missing tokens read as 0 and empty texts.
        {L"(4,Ann)", 4, L"Ann", 0, 0.0f, ""},
        {L"", 0, L"", 0, 0.0f, ""},
    };
    for (const Case& c : cases) {
        // Starts from values that no row contains, so a missing token must be actively cleared:
        // "(4,Ann)" has to turn time 5 into 0 and edition "xx" into an empty text.
        GhostRankInfo info(9, L"old", 5, 1.0f, "xx", 42);
        // Short and even empty rows count as read, so a true result does not mean that every field
        // was present.
        EXPECT_TRUE(info.ReadLine(c.row));
        EXPECT_EQ(info.GetRank(), c.rank) << c.row;
        EXPECT_EQ(info.GetPlayerName(), c.name) << c.row;
        EXPECT_EQ(info.GetTime(), c.time) << c.row;
        // Exact comparison works because 12.5 and 0.25 have exact binary float forms.
        EXPECT_EQ(info.GetValue(), c.value) << c.row;
        EXPECT_STREQ(info.GetEdition().GetText(), c.edition) << c.row;
        // Never read from a row.
        EXPECT_EQ(info.GetExtra(), 42) << c.row;
    }
}

TEST(GhostRankInfo, ResetAndConstructorsGiveExtraMinusOne)
{
    const GhostRankInfo empty;
    EXPECT_EQ(empty.GetRank(), 0);
    EXPECT_TRUE(empty.GetPlayerName().empty());
    EXPECT_EQ(empty.GetExtra(), -1);
    const GhostRankInfo short_(2, L"Eve", 70000);
    EXPECT_EQ(short_.GetRank(), 2);
    EXPECT_EQ(short_.GetTime(), 70000);
    EXPECT_EQ(short_.GetValue(), 0.0f);
    EXPECT_EQ(short_.GetExtra(), -1);
    GhostRankInfo full(1, L"Max", 50000, 3.5f, "fr", 12);
    EXPECT_EQ(full.GetExtra(), 12);
    EXPECT_STREQ(full.GetEditionRef().GetText(), "fr");
    // Reset is called on a record whose fields all differ from their resting values, so a field it
    // missed would show.
    full.Reset();
    EXPECT_EQ(full.GetExtra(), -1);
    EXPECT_EQ(full.GetRank(), 0);
    EXPECT_EQ(full.GetValue(), 0.0f);
    EXPECT_TRUE(full.GetEditionRef().IsEmpty());
}

TEST(GhostRankInfo, TypeRecordsAndFactory)
{
    // The object is made from its registered name alone; the Ptr holds it for the rest of the
    // test.
    Ptr<Object> made(Object::New("Ro3::Race.GhostRankInfo"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsDerived(CsvReaderWObject::TYPE));
    EXPECT_STREQ(CsvReaderWObject::TYPE.GetName(), "Ro3::Menu.CsvReaderWObject");
    EXPECT_EQ(static_cast<GhostRankInfo*>(made.Get())->GetExtra(), -1);
}

} // namespace GhostRankInfoTestLocal
