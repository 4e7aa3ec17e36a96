/*
 * Checks how the chat manager packs contact pictures and game icons as square cells into larger
 * square pictures, and hands out texture coordinates for them. The tests feed the manager the same
 * Received calls a chat link would lead to, then read cell numbers, the free list and single
 * pixels back. A contact's entry holds its cell, and the manager holds the picture and the list of
 * free cells, so the tests look at both sides after each change. When the cells run out, a larger
 * picture takes over and the cells are numbered afresh, so a cell number is good just until the
 * next growth.
 */
#include "chat/XmppImgCell.h"

#include "chat/XmppManager.h"
#include "render/images/SettableImageDefinition.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace XmppImgCellTestLocal {

using Ro3::Image;
using Ro3::LTexture;
using Ro3::XmppImgCell;
using Ro3::XmppManager;
using Ro3::XmppRosterEntry;

// 48 x 48 pixels with four channels are 9216 bytes, and a contact's picture must have exactly this
// size.
constexpr size_t kPictureBytes = 48 * 48 * 4;

// A friend whose name equals the id. Presence 1 is online and 0 offline, which decides whether the
// picture is faded. The entry carries no cell of its own.
XmppRosterEntry Contact(const std::wstring& id, int32_t presence = 1)
{
    XmppRosterEntry entry;
    entry.id = id;
    entry.name = id;
    entry.subscription = XmppRosterEntry::FRIENDS;
    entry.presence = presence;
    return entry;
}

// Every channel of every pixel the same byte, as the chat program sends it.
std::vector<uint8_t> Filled(uint8_t byte, size_t count = kPictureBytes)
{
    return std::vector<uint8_t>(count, byte);
}

// The RGBA bytes of the picture's pixel (x, y).
std::array<int, 4> PixelAt(const Image* picture, int32_t x, int32_t y)
{
    // Rows follow one another without padding, four bytes to a pixel, in the picture's largest
    // level.
    const uint8_t* bytes = picture->GetLevelData(0) + (static_cast<size_t>(y) * picture->GetWidth() + x) * 4;
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The top left pixel of the cell in the picture.
std::array<int, 4> CellPixel(const Image* picture, const XmppImgCell& cell, int32_t dx = 0, int32_t dy = 0)
{
    // The division drops the strip too narrow for another cell: 128 / 48 gives 2 columns and 256 /
    // 48 gives 5. Cell 6 in a 256 wide picture is then in column 1, row 1, at pixel (48, 48).
    const int32_t columns = picture->GetWidth() / cell.width;
    return PixelAt(picture, (cell.cellIndex % columns) * cell.width + dx,
                   (cell.cellIndex / columns) * cell.height + dy);
}

// Looks the contact up on each call, so a test sees the cell as it is after the latest change. The
// narrowed id serves the failure text and suits the ASCII ids used here.
const XmppRosterEntry& EntryOf(XmppManager& manager, const std::wstring& id)
{
    XmppRosterEntry* entry = manager.FindRosterEntryById(id);
    EXPECT_NE(entry, nullptr) << "no contact " << std::string(id.begin(), id.end());
    return *entry;
}

Image* ImageOf(LTexture* texture)
{
    // The cast gives null for a texture built on another kind of definition, and the helper then
    // returns null too. The pointer is borrowed, so callers must not delete it.
    auto* definition = dynamic_cast<Ro3::SettableImageDefinition*>(texture->GetImageDefinition());
    return definition != nullptr ? definition->GetImage().Get() : nullptr;
}

TEST(XmppImgCellTest, TheFreshUserPictureHoldsFourCellsAndCellZeroIsTakenFirst)
{
    XmppManager manager(nullptr);
    ASSERT_NE(manager.GetUserPicture(), nullptr);
    EXPECT_EQ(manager.GetUserPicture()->GetWidth(), 128);
    EXPECT_EQ(manager.GetUserPicture()->GetHeight(), 128);
    EXPECT_EQ(manager.GetUserPicture()->GetFormat(), Image::RGBA8);
    // Cells are taken from the back of this list, which is why it counts down: cell 0 goes first.
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2, 1, 0}));

    manager.ReceivedFullRoster({Contact(L"a")});
    manager.ReceivedAvatarUpdated(L"a", Filled(0x7F));
    const XmppImgCell& cell = EntryOf(manager, L"a").picture;
    EXPECT_EQ(cell.cellIndex, 0);
    EXPECT_EQ(cell.written, 1);
    EXPECT_FLOAT_EQ(cell.uvLeft, 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(cell.uvTop, 0.5f / 128.0f);
    // The last texel of the cell is number 47 and its centre lies at 47.5. Ending there keeps
    // filtering from mixing in the neighbouring cell.
    EXPECT_FLOAT_EQ(cell.uvRight, 47.5f / 128.0f);
    EXPECT_FLOAT_EQ(cell.uvBottom, 47.5f / 128.0f);
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2, 1}));
    // The cell's last pixel is written, the one right of it is not.
    EXPECT_EQ(PixelAt(manager.GetUserPicture(), 47, 47), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(manager.GetUserPicture(), 48, 47), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(XmppImgCellTest, CellRectanglesFollowRowsAndColumnsInsetByHalfATexel)
{
    struct Case {
        int32_t index;
        int32_t side;
        float left, top, right, bottom;
    };
    // Cell 24 of the 256 picture is in column 4, row 4, so it starts at 4 x 48 = 192 and its
    // centres run from 192.5 to 239.5.
    const Case cases[] = {
        {1, 128, 48.5f, 0.5f, 95.5f, 47.5f},
        {2, 128, 0.5f, 48.5f, 47.5f, 95.5f},
        {6, 256, 48.5f, 48.5f, 95.5f, 95.5f},
        {24, 256, 192.5f, 192.5f, 239.5f, 239.5f},
    };
    for (const Case& c : cases) {
        Image picture(Image::RGBA8, c.side, c.side, 1, 1, 1, "uv.mif", true);
        XmppImgCell cell;
        cell.cellIndex = c.index;
        LogCapture log;
        XmppManager::CalculateUVs(cell, &picture);
        const float side = static_cast<float>(c.side);
        EXPECT_FLOAT_EQ(cell.uvLeft, c.left / side) << c.index;
        EXPECT_FLOAT_EQ(cell.uvTop, c.top / side) << c.index;
        EXPECT_FLOAT_EQ(cell.uvRight, c.right / side) << c.index;
        EXPECT_FLOAT_EQ(cell.uvBottom, c.bottom / side) << c.index;
        EXPECT_FALSE(log.Contains("CalculateUVs failed")) << c.index;
    }
    // Row 2 of a picture with two rows: logged, computed all the same.
    Image small(Image::RGBA8, 128, 128, 1, 1, 1, "uv.mif", true);
    XmppImgCell beyond;
    // With 2 columns, cell 4 falls in row 2, which starts at pixel 96 and would end at 144, below
    // the picture's edge at 128.
    beyond.cellIndex = 4;
    LogCapture log;
    XmppManager::CalculateUVs(beyond, &small);
    EXPECT_TRUE(log.Contains("XmppManager::CalculateUVs failed"));
    EXPECT_FLOAT_EQ(beyond.uvTop, 96.5f / 128.0f);
}

TEST(XmppImgCellTest, ChannelsAreSentShiftedBy128AndOfflineContactsAreFaded)
{
    XmppManager manager(nullptr);
    manager.ReceivedFullRoster({Contact(L"on"), Contact(L"black"), Contact(L"off", 0)});
    // 0x7F is 127 as a signed byte, and 127 + 128 = 255. 0x80 is -128 and gives 0, in alpha as
    // well as in the colours.
    manager.ReceivedAvatarUpdated(L"on", Filled(0x7F));
    manager.ReceivedAvatarUpdated(L"black", Filled(0x80));
    manager.ReceivedAvatarUpdated(L"off", Filled(0x7F));
    const Image* picture = manager.GetUserPicture();
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"on").picture, 5, 7), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"black").picture), (std::array<int, 4>{0, 0, 0, 0}));
    // 255 x 0.3 = 76.5, rounded to the nearest.
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"off").picture), (std::array<int, 4>{255, 255, 255, 77}));
    // Byte 0 is the middle value 128, byte 0xFF is 127.
    std::vector<uint8_t> mixed = Filled(0x00);
    // Changes the green channel alone. 0xFF is -1 as a signed byte, so green becomes 127 while
    // red, blue and alpha become 128.
    for (size_t i = 0; i < mixed.size(); i += 4)
        mixed[i + 1] = 0xFF;
    manager.ReceivedAvatarUpdated(L"on", mixed);
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"on").picture), (std::array<int, 4>{128, 127, 128, 128}));

    // Coming online writes the faded cell again at full strength, going offline fades it.
    XmppRosterEntry online = Contact(L"off", 1);
    // The update comes with an entry that has no cell, yet the contact keeps its cell and picture.
    // The manager must carry these over from the entry it already had.
    manager.ReceivedEntryUpdated(online);
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"off").picture)[3], 255);
    manager.ReceivedEntryUpdated(Contact(L"off", 0));
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"off").picture)[3], 77);
}

TEST(XmppImgCellTest, PicturesOfTheWrongSizeAreRejectedAndTheOldOneStays)
{
    XmppManager manager(nullptr);
    manager.ReceivedFullRoster({Contact(L"a")});
    manager.ReceivedAvatarUpdated(L"a", Filled(0x7F));
    // One byte too few, one too many, none at all, and a full picture of the size used for game
    // icons.
    for (size_t size : {size_t{9215}, size_t{9217}, size_t{0}, size_t{64 * 64 * 4}}) {
        LogCapture log;
        manager.ReceivedAvatarUpdated(L"a", Filled(0x80, size));
        EXPECT_TRUE(log.Contains("XmppManager::UpdateXmppImgSource: unequal array sizes detected")) << size;
        EXPECT_EQ(CellPixel(manager.GetUserPicture(), EntryOf(manager, L"a").picture),
                  (std::array<int, 4>{255, 255, 255, 255}))
            << size;
    }
    // A broken picture of a contact without a cell takes none.
    manager.ReceivedEntryAdded(Contact(L"b"));
    // The size is checked before a cell is taken. Contact a holds one of the four cells, so three
    // must still be free afterwards.
    manager.ReceivedAvatarUpdated(L"b", Filled(0x7F, 9217));
    EXPECT_EQ(EntryOf(manager, L"b").picture.cellIndex, -1);
    EXPECT_EQ(manager.GetFreeCells().size(), 3u);
    // The player's own picture is checked the same way.
    manager.ReceivedAvatarChanged(Filled(0x7F, 9215));
    EXPECT_EQ(manager.GetOwnEntry().picture.cellIndex, -1);
    manager.ReceivedAvatarChanged(Filled(0x7F));
    // Cell 1 is the next after a's cell 0, which shows that neither rejected picture used one up.
    EXPECT_EQ(manager.GetOwnEntry().picture.cellIndex, 1);
}

TEST(XmppImgCellTest, TenContactsGrowThePictureTo256AndEveryCellIsWrittenAgainInRosterOrder)
{
    XmppManager manager(nullptr);
    std::vector<XmppRosterEntry> contacts;
    for (wchar_t c = L'a'; c < L'a' + 10; ++c)
        contacts.push_back(Contact(std::wstring(1, c)));
    manager.ReceivedFullRoster(contacts);
    // Four pictures fill the 128 x 128 picture.
    manager.ReceivedAvatarUpdated(L"j", Filled(0x7F));
    // The pictures come in the reverse of the roster's order, so j, i and h hold cells 0, 1 and 2
    // and the player holds 3. Growing must therefore really move them, and a plain copy of the old
    // cells would fail.
    manager.ReceivedAvatarUpdated(L"i", Filled(0x80));
    manager.ReceivedAvatarUpdated(L"h", Filled(0x7F));
    manager.ReceivedAvatarChanged(Filled(0x7F));
    EXPECT_EQ(manager.GetUserPicture()->GetWidth(), 128);
    EXPECT_TRUE(manager.GetFreeCells().empty());
    // Asking for the texture now makes sure one exists over the small picture, so the check after
    // the growth shows that it was replaced.
    LTexture* before = manager.GetUserImgTexture();
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before->GetName().GetText(), "UserImgTex");

    // The fifth picture finds no free cell and sets off the growth.
    manager.ReceivedAvatarUpdated(L"a", Filled(0x7F));
    const Image* picture = manager.GetUserPicture();
    EXPECT_EQ(picture->GetWidth(), 256);
    EXPECT_EQ(picture->GetHeight(), 256);
    const std::vector<XmppRosterEntry>& roster = manager.GetRoster();
    for (size_t i = 0; i < roster.size(); ++i) {
        // After the growth each contact has a cell, even without a picture, and its number is its
        // place in the roster.
        EXPECT_EQ(roster[i].picture.cellIndex, static_cast<int32_t>(i));
        // Contact 7 is in column 2, so its right edge is (48 x 3 - 0.5) / 256 = 143.5 / 256.
        EXPECT_FLOAT_EQ(roster[i].picture.uvRight, (48.0f * (i % 5 + 1) - 0.5f) / 256.0f);
    }
    EXPECT_EQ(manager.GetOwnEntry().picture.cellIndex, 10);
    // The larger picture has 5 x 5 = 25 cells. Ten contacts and the player use 11, which leaves
    // 14, with cell 11 next in turn.
    EXPECT_EQ(manager.GetFreeCells().size(), 14u);
    EXPECT_EQ(manager.GetFreeCells().back(), 11);
    // The pictures moved with their owners; contacts without one stay empty.
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"j").picture)[3], 255);
    // Alpha tells the pictures apart: i's was all zero, so 255 here would mean it had received
    // somebody else's white cell.
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"i").picture)[3], 0);
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"a").picture)[3], 255);
    EXPECT_EQ(CellPixel(picture, EntryOf(manager, L"b").picture)[3], 0);
    EXPECT_EQ(CellPixel(picture, manager.GetOwnEntry().picture)[3], 255);
    // The texture is built again over the new picture, once.
    LTexture* after = manager.GetUserImgTexture();
    EXPECT_EQ(ImageOf(after), picture);
    EXPECT_EQ(manager.GetUserImgTexture(), after);
}

TEST(XmppImgCellTest, RemovedContactsAndReplacedRostersHandTheirCellsBack)
{
    XmppManager manager(nullptr);
    manager.ReceivedFullRoster({Contact(L"a"), Contact(L"b")});
    manager.ReceivedAvatarUpdated(L"a", Filled(0x7F));
    manager.ReceivedAvatarUpdated(L"b", Filled(0x7F));
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2}));
    manager.ReceivedEntryRemoved(L"a");
    // The returned cell goes to the back of the list, so it would be the next one handed out.
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2, 0}));
    manager.ReceivedFullRoster({Contact(L"c")});
    // Replacing the roster gives back b's cell 1 behind a's cell 0. The new contact takes none
    // until its picture arrives.
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2, 0, 1}));
    EXPECT_EQ(EntryOf(manager, L"c").picture.cellIndex, -1);
    manager.ReceivedAvatarChanged(Filled(0x7F));
    manager.ResetRoster();
    EXPECT_EQ(manager.GetOwnEntry().picture.cellIndex, -1);
    // The player had taken cell 1 from the back. A reset restores the starting order, where merely
    // giving the cell back would have left 0 before 1.
    EXPECT_EQ(manager.GetFreeCells(), (std::vector<int32_t>{3, 2, 1, 0}));
}

TEST(XmppImgCellTest, GameIconsPackIntoTheirOwnTextureAndAnEmptyListGivesOnePixel)
{
    XmppManager manager(nullptr);
    EXPECT_EQ(manager.GetGameIconTexture(), nullptr);
    // An empty list still creates a texture, so after the first answer the pointer is no longer
    // null even when there is nothing to show.
    manager.ReceivedGameIcons({}, {});
    ASSERT_NE(manager.GetGameIconTexture(), nullptr);
    EXPECT_STREQ(manager.GetGameIconTexture()->GetName().GetText(), "GameIconTex");
    Image* empty = ImageOf(manager.GetGameIconTexture());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetWidth(), 1);
    EXPECT_EQ(empty->GetHeight(), 1);
    EXPECT_TRUE(manager.GetIconTable().empty());
    EXPECT_EQ(manager.GetGameName("2_ski"), L"");

    std::map<std::string, std::vector<uint8_t>> icons;
    std::map<std::string, std::wstring> names;
    for (const char* key : {"1_a", "2_ski", "3_b", "4_c", "5_d"}) {
        icons[key] = Filled(0x7F, 64 * 64 * 4);
        // The name uses the first three characters of the key, so "2_ski" becomes "Game 2_s". Keys
        // added here need at least three characters.
        names[key] = L"Game " + std::wstring(key, key + 3);
    }
    // One byte short of an icon, so this key must be missing from the table while the other five
    // are packed as usual.
    icons["6_bad"] = Filled(0x7F, 64 * 64 * 4 - 1);
    manager.ReceivedGameIcons(icons, names);
    Image* picture = ImageOf(manager.GetGameIconTexture());
    ASSERT_NE(picture, nullptr);
    // Five icons need more than the four cells of 128 x 128.
    EXPECT_EQ(picture->GetWidth(), 256);
    EXPECT_EQ(manager.GetIconTable().size(), 5u);
    EXPECT_EQ(manager.GetIconTable().count("6_bad"), 0u);
    EXPECT_EQ(manager.GetGameName("2_ski"), L"Game 2_s");
    EXPECT_EQ(manager.GetGameName("9_none"), L"");
    // A side of 256 holds 4 x 4 = 16 icons of 64 pixels. The loop asks for five different cells
    // among the first five, without fixing which icon gets which.
    std::vector<bool> used(16, false);
    for (const auto& [key, cell] : manager.GetIconTable()) {
        ASSERT_GE(cell.cellIndex, 0) << key;
        ASSERT_LT(cell.cellIndex, 5) << key;
        EXPECT_FALSE(used[static_cast<size_t>(cell.cellIndex)]) << key;
        used[static_cast<size_t>(cell.cellIndex)] = true;
        EXPECT_EQ(CellPixel(picture, cell, 63, 63), (std::array<int, 4>{255, 255, 255, 255})) << key;
        // Half a texel is taken off on both sides, which leaves 63 of the 64 pixels.
        EXPECT_FLOAT_EQ(cell.uvRight - cell.uvLeft, 63.0f / 256.0f) << key;
    }
}

TEST(XmppImgCellTest, AHugeRosterStopsTheUserPictureAtItsLargestSide)
{
    XmppManager manager(nullptr);
    std::vector<XmppRosterEntry> contacts;
    for (int i = 0; i < 2000; ++i)
        contacts.push_back(Contact(L"c" + std::to_wstring(10000 + i)));
    manager.ReceivedFullRoster(contacts);
    // These four use up the cells of the starting picture, so the next one forces it to grow.
    for (const wchar_t* id : {L"c10000", L"c10001", L"c10002", L"c10003"})
        manager.ReceivedAvatarUpdated(id, Filled(0x7F));
    LogCapture log;
    // The last contact in the roster sets off the growth. Cells are given out in roster order, so
    // its place 1999 lies beyond the 1764 that fit and it ends up without one.
    manager.ReceivedAvatarUpdated(L"c11999", Filled(0x7F));
    EXPECT_TRUE(log.Contains("XmppManager::IncreaseUserImgTex() failed"));
    EXPECT_EQ(manager.GetUserPicture()->GetWidth(), XmppManager::kMaxPictureSide);
    // 42 x 42 cells went to the first contacts; the rest show no picture.
    EXPECT_EQ(manager.GetRoster()[1763].picture.cellIndex, 1763);
    EXPECT_EQ(EntryOf(manager, L"c11999").picture.cellIndex, -1);
}

} // namespace XmppImgCellTestLocal
