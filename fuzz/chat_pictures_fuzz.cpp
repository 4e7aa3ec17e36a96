// Pictures and roster changes from the desktop chat program, in any order and
// of any size: contact pictures, the player's picture, rosters replaced,
// contacts added, updated and removed, game icon lists. After every step each
// picture cell must lie inside its shared picture and belong to one owner
// only, with the free cells the rest, and the textures must show the current
// pictures.
#include "chat/XmppManager.h"
#include "render/images/SettableImageDefinition.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ChatPicturesFuzzLocal {

namespace {

const size_t kMaxInputSize = 16u << 10;

// Turns the input bytes into choices for the steps. Past the end Next gives 0 rather than failing,
// so a step begun on the last byte still completes. The bytes are borrowed and must outlive this
// object.
class PictureFuzzInput {
public:
    PictureFuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mAt >= mSize; }
    uint8_t Next() { return mAt < mSize ? mData[mAt++] : 0; }
    // A picture of exactly the size, or (one time in four) of a size near it or none.
    std::vector<uint8_t> Picture(size_t exact)
    {
        const uint8_t how = Next();
        size_t size = exact;
        // A byte of 5 keeps the exact size, 4 gives one byte more and 12 gives none. An exhausted
        // input reads as 0, so it gives an empty picture.
        if (how % 4 == 0)
            size = how % 3 == 0 ? 0 : exact + (how % 2 == 0 ? 1 : 0) - (how % 2 == 0 ? 0 : 1);
        std::vector<uint8_t> bytes(size);
        const uint8_t fill = Next();
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(fill + (i % 7) * Next() % 5);
        return bytes;
    }
    Ro3::XmppRosterEntry Contact()
    {
        Ro3::XmppRosterEntry entry;
        // Only 48 ids exist, so that later steps often hit a contact already in the roster, and
        // one roster can name the same id twice.
        entry.id = L"c" + std::to_wstring(Next() % 48);
        entry.name = entry.id;
        entry.subscription = Next() % 6;
        entry.presence = Next() % 3;
        return entry;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

int32_t CellsOf(const Ro3::Image* picture, int32_t side)
{
    // Whole cells only: a 100 by 50 picture with side 48 has 2 * 1 = 2 cells.
    return (picture->GetWidth() / side) * (picture->GetHeight() / side);
}

void CheckPictures(Ro3::XmppManager& manager)
{
    const Ro3::Image* picture = manager.GetUserPicture();
    if (picture == nullptr || picture->GetWidth() > Ro3::XmppManager::kMaxPictureSide)
        std::abort();
    const int32_t cells = CellsOf(picture, Ro3::XmppImgCell::kUserCellSide);
    std::set<int32_t> owned;
    // An index of -1 holds no cell and may occur many times. Any other index must be new to the
    // set, so two entries sharing a cell abort.
    auto own = [&](const Ro3::XmppImgCell& cell) {
        if (cell.cellIndex < -1 || cell.cellIndex >= cells)
            std::abort();
        if (cell.cellIndex >= 0 && !owned.insert(cell.cellIndex).second)
            std::abort();
    };
    for (const Ro3::XmppRosterEntry& entry : manager.GetRoster())
        own(entry.picture);
    own(manager.GetOwnEntry().picture);
    // Free cells go into the same set, so a cell that is both free and owned, or listed free
    // twice, aborts.
    for (int32_t index : manager.GetFreeCells())
        if (index < 0 || index >= cells || !owned.insert(index).second)
            std::abort();
    auto* definition = dynamic_cast<Ro3::SettableImageDefinition*>(manager.GetUserImgTexture()->GetImageDefinition());
    // Compares the image objects themselves, not their pixels: a texture left on a replaced
    // picture fails even if both look alike.
    if (definition == nullptr || definition->GetImage().Get() != picture)
        std::abort();
    if (Ro3::LTexture* icons = manager.GetGameIconTexture()) {
        auto* iconDefinition = dynamic_cast<Ro3::SettableImageDefinition*>(icons->GetImageDefinition());
        const Ro3::Image* iconPicture = iconDefinition != nullptr ? iconDefinition->GetImage().Get() : nullptr;
        if (iconPicture == nullptr)
            std::abort();
        const int32_t iconCells = CellsOf(iconPicture, Ro3::XmppImgCell::kIconCellSide);
        // Icon cells index a different picture, so they need a set of their own.
        std::set<int32_t> used;
        for (const auto& [key, cell] : manager.GetIconTable())
            if (cell.cellIndex >= iconCells || (cell.cellIndex >= 0 && !used.insert(cell.cellIndex).second))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    PictureFuzzInput input(data, size);
    Ro3::XmppManager manager(nullptr);
    const size_t userBytes = 48 * 48 * 4;
    // At most 64 steps; an empty input takes none and checks nothing.
    for (int step = 0; step < 64 && !input.AtEnd(); ++step) {
        switch (input.Next() % 9) {
        case 0: {
            std::vector<Ro3::XmppRosterEntry> entries;
            for (int count = input.Next() % 40; count > 0; --count)
                entries.push_back(input.Contact());
            manager.ReceivedFullRoster(entries);
            break;
        }
        case 1:
            manager.ReceivedEntryAdded(input.Contact());
            break;
        case 2:
            manager.ReceivedEntryUpdated(input.Contact());
            break;
        case 3:
            manager.ReceivedEntryRemoved(input.Contact().id);
            break;
        case 4:
        case 5: {
            // Read in a statement of its own, because C++ does not fix the order in which
            // arguments are evaluated and both take bytes from the input. The id need not be in
            // the roster.
            const std::wstring id = input.Contact().id;
            manager.ReceivedAvatarUpdated(id, input.Picture(userBytes));
            break;
        }
        case 6:
            manager.ReceivedAvatarChanged(input.Picture(userBytes));
            break;
        case 7: {
            std::map<std::string, std::vector<uint8_t>> icons;
            std::map<std::string, std::wstring> names;
            for (int count = input.Next() % 6; count > 0; --count) {
                // There are 32 possible keys; a repeated one overwrites its entry in both maps,
                // which therefore always hold the same keys.
                const std::string key = std::to_string(input.Next() % 4) + "_g" + std::to_string(input.Next() % 8);
                icons[key] = input.Picture(64 * 64 * 4);
                names[key] = L"game";
            }
            manager.ReceivedGameIcons(icons, names);
            break;
        }
        default:
            if (input.Next() % 2 == 0)
                manager.ResetRoster();
            else
                manager.ReceivedAuthSuccess(input.Contact());
            break;
        }
        // Checked inside the loop, so an abort points at the step that broke the state.
        CheckPictures(manager);
    }
    return 0;
}

} // namespace ChatPicturesFuzzLocal
