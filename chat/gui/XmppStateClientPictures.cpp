// The client's pictures: contact pictures and game icons are cells of two
// shared pictures, so a GUI picture shows one by drawing the shared texture
// through the cell's UV rectangle on a mesh of its own.
#include "chat/gui/XmppStateClient.h"

#include "app/system/System.h"
#include "chat/XmppManager.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/Node.h"
#include "scene/geometry/TriMesh.h"
#include "scene/geometry/TriMeshConversion.h"

#include <algorithm>
#include <string>

namespace Ro3 {
namespace Xmpp {

namespace {

// The colours the roster writes names in (see RefreshRoster).
// Light on the dark backing the chat's panes lie on.
const ColorRGBA kNameOnlineColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kNameOfflineColor(0.62f, 0.66f, 0.74f, 1.0f);

// The first object of the type in the subtree, depth first.
template <class T> T* PictureFindFirst(Object* root)
{
    if (root == nullptr)
        return nullptr;
    if (auto* found = dynamic_cast<T*>(root))
        return found;
    if (auto* node = dynamic_cast<Node*>(root))
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            if (T* found = PictureFindFirst<T>(node->GetChild(i)))
                return found;
    return nullptr;
}

String PictureRowId(const char* prefix, int32_t row)
{
    return String((std::string(prefix) + std::to_string(row)).c_str());
}

void PictureShow(GuiDialog* dialog, const String& id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

} // namespace

LMesh* StateClient::FindLMesh(Object* object) { return PictureFindFirst<LMesh>(object); }

TriMesh* StateClient::FindTriMesh(Object* object) { return PictureFindFirst<TriMesh>(object); }

Ptr<LMesh> StateClient::CreateMeshCopy(GuiDialog* dialog, const String& id)
{
    auto* image = dialog != nullptr ? dynamic_cast<GuiImage*>(dialog->FindElementById(id, false)) : nullptr;
    if (image == nullptr)
        return Ptr<LMesh>();
    Node* node = image->GetSceneNode();
    // The GUI system gives every picture a merged copy of the scene's mesh
    // with effect data of its own, so the picture's lockable mesh is already
    // its own: cells put on it show on this picture alone.
    if (LMesh* own = FindLMesh(node))
        return Ptr<LMesh>(own);
    if (TriMesh* plain = FindTriMesh(node)) {
        Ptr<Object> copied = plain->Copy();
        auto* copy = dynamic_cast<TriMesh*>(copied.Get());
        Ptr<LMesh> converted = copy != nullptr ? ConvertTriMeshToLMesh(copy, 4, 2, 2) : Ptr<LMesh>();
        if (converted && plain->GetParent() != nullptr) {
            converted->GetLocal() = plain->GetLocal();
            plain->GetParent()->ReplaceChild(plain, converted.Get());
            converted->UpdateMS(true);
            converted->UpdateRS();
            return converted;
        }
    }
    LogError("Xmpp::StateClient::CreateMeshCopy failed forid %s", id.GetText());
    return Ptr<LMesh>();
}

void StateClient::UpdateXmppImg(XmppImgCell& cell, LMesh* mesh, LTexture* texture)
{
    // The written flag asks for the cell to be put on again; whatever happens
    // now, the next request comes with the next write of its pixels.
    cell.written = 0;
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    std::vector<Vector2f> uv = ReadTextureCoordinates(effect, 0);
    if (texture == nullptr || uv.empty()) {
        LogError("Xmpp::StateClient::UpdateXmppImg() failed");
        return;
    }
    if (effect->GetTextureQuantity() > 0)
        effect->SetTexture(0, texture);
    else
        effect->AppendTexture(texture);
    // Each corner takes the cell's edge on its own side of the picture's
    // centre, so the picture keeps the orientation its template had.
    Vector2f mean(0.0f, 0.0f);
    for (const Vector2f& c : uv) {
        mean.x += c.x;
        mean.y += c.y;
    }
    mean.x /= static_cast<float>(uv.size());
    mean.y /= static_cast<float>(uv.size());
    for (Vector2f& c : uv) {
        c.x = c.x < mean.x ? cell.uvLeft : cell.uvRight;
        c.y = c.y < mean.y ? cell.uvTop : cell.uvBottom;
    }
    if (!WriteTextureCoordinates(effect, 0, uv)) {
        LogError("Xmpp::StateClient::UpdateXmppImg() failed");
        return;
    }
    // Bound again and prepared now, the new texture and coordinates show in
    // this frame already.
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    mesh->Bind(renderer, nullptr);
    if (TextureManager* textures = renderer->GetTextureManager()) {
        textures->PrepareTextures();
        textures->PrepareTextures();
    }
}

void StateClient::UpdateRowPicture(int32_t row, XmppRosterEntry& entry)
{
    XmppManager* manager = Manager();
    Row& target = mRows[static_cast<size_t>(row)];
    GuiDialog* pane = RosterPane();
    // A contact without a picture shows none rather than the picture of
    // whoever this row showed before.
    const bool hasPicture = entry.picture.cellIndex >= 0;
    PictureShow(pane, PictureRowId("contact_img", row), hasPicture);
    if (!hasPicture) {
        target.cachedUserId.clear();
        return;
    }
    if (manager != nullptr && (target.cachedUserId != entry.id || entry.picture.written != 0)) {
        UpdateXmppImg(entry.picture, target.image.Get(), manager->GetUserImgTexture());
        target.cachedUserId = entry.id;
    }
}

void StateClient::UpdateRowActiveGame(int32_t row, XmppRosterEntry& entry)
{
    XmppManager* manager = Manager();
    Row& target = mRows[static_cast<size_t>(row)];
    GuiDialog* pane = RosterPane();
    GuiElement* element = pane != nullptr ? pane->FindElementById(PictureRowId("activegame", row), false) : nullptr;
    const bool playing = entry.activeGame >= 0 && static_cast<size_t>(entry.activeGame) < entry.platformKeys.size();
    LTexture* texture = manager != nullptr ? manager->GetGameIconTexture() : nullptr;
    XmppImgCell* icon = nullptr;
    if (playing && texture != nullptr) {
        auto& icons = manager->GetIconTable();
        auto found = icons.find(entry.platformKeys[static_cast<size_t>(entry.activeGame)].GetText());
        // Past the largest icon picture a game keeps no cell.
        if (found != icons.end() && found->second.cellIndex >= 0)
            icon = &found->second;
    }
    // A game without an icon shows none rather than the icon of whatever
    // this row showed before.
    if (element != nullptr)
        element->SetVisible(icon != nullptr);
    if (icon == nullptr) {
        target.cachedGameKey = String();
        target.cachedGameTexture = Ptr<LTexture>();
        return;
    }
    const String& key = entry.platformKeys[static_cast<size_t>(entry.activeGame)];
    if (target.cachedGameKey != key || target.cachedGameTexture.Get() != texture || icon->written != 0) {
        UpdateXmppImg(*icon, target.activeGame.Get(), texture);
        target.cachedGameKey = key;
        target.cachedGameTexture = Ptr<LTexture>(texture);
        if (element != nullptr)
            element->SetTooltipText(manager->GetGameName(key.GetText()));
    }
}

void StateClient::OnActiveGameHover(int32_t row)
{
    GuiDialog* pane = RosterPane();
    XmppRosterEntry* entry = Entry(EntryOfRow(row));
    auto* name = pane != nullptr ? dynamic_cast<GuiText*>(pane->FindElementById(PictureRowId("contact_displayname", row),
                                                                                 false))
                                 : nullptr;
    if (entry == nullptr || name == nullptr || row < 0 || static_cast<size_t>(row) >= mRows.size())
        return;
    GuiElement* icon = pane->FindElementById(PictureRowId("activegame", row), false);
    std::wstring text = entry->name;
    if (icon != nullptr && icon->IsVisible() && icon->IsMouseOver() && entry->activeGame >= 0 &&
        static_cast<size_t>(entry->activeGame) < entry->userNames.size())
        text = entry->userNames[static_cast<size_t>(entry->activeGame)];
    name->SetPlainText(FitText(name, text), entry->presence == 1 ? kNameOnlineColor : kNameOfflineColor, false);
}

void StateClient::UpdateOwnPicture()
{
    XmppManager* manager = Manager();
    if (manager == nullptr)
        return;
    XmppImgCell& cell = manager->GetOwnEntry().picture;
    if (cell.written == 0)
        return;
    const bool hasPicture = cell.cellIndex >= 0;
    PictureShow(RosterPane(), "own_contact_img", hasPicture);
    if (hasPicture)
        UpdateXmppImg(cell, mOwnImage.Get(), manager->GetUserImgTexture());
    else
        cell.written = 0;
}

void StateClient::PutGameIcon(const String& key, LMesh* mesh, GuiElement* element)
{
    XmppManager* manager = Manager();
    if (manager == nullptr)
        return;
    auto& icons = manager->GetIconTable();
    auto found = icons.find(key.GetText());
    if (found != icons.end() && manager->GetGameIconTexture() != nullptr && mesh != nullptr)
        UpdateXmppImg(found->second, mesh, manager->GetGameIconTexture());
    if (element != nullptr)
        element->SetTooltipText(manager->GetGameName(key.GetText()));
}

void StateClient::ShowDetailsIcons(const XmppRosterEntry& entry)
{
    GuiDialog* pane = RosterPane();
    const auto slots = static_cast<int32_t>(mDetailsIcons.size());
    const auto n = static_cast<int32_t>(entry.platformKeys.size());
    // With more platforms than slots the outer slots give way to the arrows,
    // and the offset runs until the last platform stands in the last shown
    // slot, so that the arrows reach every platform.
    const bool paging = n > slots;
    const int32_t shown = paging ? std::max(slots - 2, 0) : slots;
    mDetailsIconOffset = std::clamp(mDetailsIconOffset, 0, std::max(n - shown, 0));
    if (paging) {
        pane->SetButtonDisabled("gameicon_left", mDetailsIconOffset == 0);
        pane->SetButtonDisabled("gameicon_right", mDetailsIconOffset + shown >= n);
    }
    PictureShow(pane, "gameicon_left", paging);
    PictureShow(pane, "gameicon_right", paging);
    mDetailsIconPlatforms.assign(static_cast<size_t>(slots), -1);
    for (int32_t k = 0; k < slots; ++k) {
        const bool edge = paging && (k == 0 || k == slots - 1);
        const int32_t platform = edge ? -1 : mDetailsIconOffset + (paging ? k - 1 : k);
        GuiElement* icon = pane->FindElementById(PictureRowId("gameicon", k), false);
        const bool present = platform >= 0 && platform < n;
        if (icon != nullptr)
            icon->SetVisible(present);
        if (!present)
            continue;
        mDetailsIconPlatforms[static_cast<size_t>(k)] = platform;
        PutGameIcon(entry.platformKeys[static_cast<size_t>(platform)], mDetailsIcons[static_cast<size_t>(k)].Get(),
                    icon);
    }
}

void StateClient::OnDetailsIconHover()
{
    GuiDialog* pane = RosterPane();
    XmppRosterEntry* entry = Entry(mDetailsEntry);
    if (pane == nullptr || entry == nullptr)
        return;
    std::wstring text = entry->name;
    for (size_t k = 0; k < mDetailsIconPlatforms.size(); ++k) {
        GuiElement* icon = pane->FindElementById(PictureRowId("gameicon", static_cast<int32_t>(k)), false);
        const int32_t platform = mDetailsIconPlatforms[k];
        if (icon == nullptr || !icon->IsVisible() || !icon->IsMouseOver() || platform < 0 ||
            static_cast<size_t>(platform) >= entry->userNames.size())
            continue;
        text = entry->userNames[static_cast<size_t>(platform)];
        break;
    }
    const int32_t row = mDetailsEntry - mRosterOffset;
    if (auto* name = dynamic_cast<GuiText*>(pane->FindElementById(PictureRowId("contact_displayname", row), false)))
        name->SetPlainText(FitText(name, text), entry->presence == 1 ? kNameOnlineColor : kNameOfflineColor, false);
}

} // namespace Xmpp
} // namespace Ro3
