/*
 * Opens, redraws, scrolls and closes the conversation with one roster contact, and sends the lines
 * typed into it. mShownPane ties this together: zero or more is the roster index of the contact
 * whose chat is shown, negative values stand for the other panes or for none. OpenChat doubles as
 * the redraw, so sending a line stores it on the contact's entry and then opens the same chat
 * again. The draft, the lines and the open and unread marks live on the roster entry, not in the
 * dialog.
 */
#include "chat/gui/XmppStateClient.h"

#include "chat/XmppManager.h"
#include "chat/gui/XmppClientGui.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiSlider.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace Ro3 {
namespace Xmpp {

namespace {

// Light on the dark backing the chat's panes lie on: the contact's lines white, the player's own paler.
const ColorRGBA kReceivedColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kOwnLineColor(0.70f, 0.76f, 0.86f, 1.0f);

} // namespace

// ---- Chat

void StateClient::OpenChat(int32_t index)
{
    XmppRosterEntry* entry = Entry(index);
    XmppManager* manager = Manager();
    if (entry == nullptr || manager == nullptr)
        return;
    entry->chatOpen = 1;
    // The further panes, such as search and help, have negative numbers. Such a pane is closed
    // first, since mShownPane can name only one pane at a time.
    if (mShownPane < 0 && mShownPane != PANE_NONE)
        CloseShownPane();
    // Switching from one chat to another reuses the dialog. mShownPane is set before the sort
    // because it is the index that follows the entry to its new place; the local index and the
    // entry pointer are then read afresh.
    if (mShownPane >= 0 && mShownPane != index) {
        if (XmppRosterEntry* other = Entry(mShownPane))
            other->chatOpen = 0;
        mShownPane = index;
        manager->SortRoster(false);
        // Sorting may have moved the entry: the notices kept the index right.
        index = mShownPane;
        entry = Entry(index);
        if (entry == nullptr)
            return;
    }
    mShownPane = index;
    GuiDialog* chat = FindDialog(kChatPane);
    if (chat == nullptr)
        chat = OpenDialog(kChatPane, 0, -1, false, true);
    if (chat == nullptr) {
        LogError("Xmpp::StateClient::OpenChat: failed");
        return;
    }
    if (mMessages == nullptr)
        mMessages = ClientGui::Element<GuiText>(chat, "messages");
    if (auto* title = ClientGui::Element<GuiText>(chat, "title"))
        title->SetPlainText(entry->name, false);
    if (!mChatImage)
        mChatImage = CreateMeshCopy(chat, "contact_img");
    // A contact without a picture shows none: its cell has no place yet.
    ClientGui::Show(chat, "contact_img", entry->picture.cellIndex >= 0);
    if (entry->picture.cellIndex >= 0)
        UpdateXmppImg(entry->picture, mChatImage.Get(), manager->GetUserImgTexture());
    const bool friends = entry->subscription == XmppRosterEntry::FRIENDS;
    // The draft kept on the entry comes back into the field, so switching contacts does not lose
    // it. SendTypedLine relies on the disabled state set here.
    if (auto* input = ClientGui::Element<GuiButton>(chat, "input")) {
        input->SetText(entry->inputText, false);
        input->SetDisabled(!friends);
    }
    chat->SetButtonDisabled("send", entry->inputText.empty());
    auto* slider = ClientGui::Element<GuiSlider>(chat, "slider");
    if (mMessages != nullptr) {
        mMessages->Clear();
        mMessages->SetFirstLine(0);
        if (!friends) {
            std::wstring text;
            const uint32_t lines = mMessages->GetMaxLines();
            // The notice is pushed towards the middle with breaks: 12 visible lines give 12 / 2 -
            // 2 = 4 of them, 6 give one. The count is unsigned, so below 4 lines the subtraction
            // would wrap to a huge number; the test for 6 keeps that out.
            if (lines >= 6)
                for (uint32_t i = 0; i < std::max<uint32_t>(lines / 2 - 2, 1); ++i)
                    text += L"<br/>";
            text += ClientGui::Text(GetDialogStack(), "xmpp_chat_no_friend");
            mMessages->SetText(text, kReceivedColor, false);
            ClientGui::Show(chat, "scroll_up", false);
            ClientGui::Show(chat, "scroll_down", false);
            ClientGui::ShowElement(slider, false);
        } else {
            for (size_t i = 0; i < entry->chatLines.size(); ++i) {
                const ChatStringPair& line = entry->chatLines[i];
                std::wstring text;
                // Lines by the same side follow directly, while a change of side leaves an empty
                // line between them. The first line gets no break.
                if (i > 0)
                    text = line.received == entry->chatLines[i - 1].received ? L"<br/>" : L"<br/><br/>";
                text += L"<b>" + line.time + L"</b>   ";
                const ColorRGBA& color = line.received != 0 ? kReceivedColor : kOwnLineColor;
                mMessages->ParseMarkup(text, color);
                // What was written is shown as written.
                mMessages->AddPlainText(line.text, color);
            }
            mMessages->BuildMeshes();
            // The newest lines are put in view: with 30 lines and 12 visible the first shown line
            // is 18, which is also the slider's maximum. When everything fits, or the visible
            // count is 0, the first line stays 0 and the scroll elements are hidden.
            const uint32_t lines = mMessages->GetLineCount();
            const uint32_t shown = mMessages->GetMaxLines();
            const bool fits = shown == 0 || lines <= shown;
            const uint32_t last = fits ? 0 : lines - shown;
            if (!fits) {
                mMessages->SetFirstLine(last);
                chat->SetButtonDisabled("scroll_up", false);
                chat->SetButtonDisabled("scroll_down", true);
            }
            ClientGui::Show(chat, "scroll_up", !fits);
            ClientGui::Show(chat, "scroll_down", !fits);
            if (slider != nullptr) {
                slider->SetMin(0.0f);
                slider->SetMax(static_cast<float>(last));
                slider->SetValue(static_cast<float>(last), false);
                slider->SetVisible(!fits);
            }
        }
    }
    // Opening the chat counts as reading it. The manager's overall mark is worked out anew from
    // all entries, so it stays set while another contact still has unread lines.
    if (manager->HasUnread()) {
        entry->unread = 0;
        int32_t row = index - mRosterOffset;
        std::vector<XmppRosterEntry>* roster = Roster();
        for (int32_t i = 0; i < index; ++i)
            if ((*roster)[static_cast<size_t>(i)].selected != 0)
                row -= 2;
        if (row >= 0 && row < static_cast<int32_t>(mRows.size()))
            mRows[static_cast<size_t>(row)].iconNewMessage->SetVisible(false);
        bool more = false;
        for (const XmppRosterEntry& other : *roster)
            more = more || other.unread != 0;
        ClientGui::Show(RosterPane(), "newmsg", more);
        manager->SetUnread(more);
    }
}

// Opens the chat of the first contact with this id. Nothing happens unless the login state is
// LOGIN_PAIRED, or when no entry has the id.
void StateClient::OpenChatById(const std::wstring& id)
{
    XmppManager* manager = Manager();
    std::vector<XmppRosterEntry>* roster = Roster();
    if (manager == nullptr || roster == nullptr || manager->GetLoginState() != XmppManager::LOGIN_PAIRED)
        return;
    for (size_t i = 0; i < roster->size(); ++i) {
        if ((*roster)[i].id != id)
            continue;
        RefreshRoster();
        OpenChat(static_cast<int32_t>(i));
        DeselectChatRow();
        mRosterDirty = true;
        return;
    }
}

// Also runs when no chat is shown, for example through CloseShownPane with PANE_NONE. mShownPane
// is then negative and is left alone.
void StateClient::CloseChat()
{
    CloseDialogByName(kChatPane, -1);
    // Both belong to the closed dialog. OpenChat fetches them only when they are empty, so leaving
    // them set would make the next chat write to elements of the former dialog.
    mMessages = nullptr;
    mChatImage = Ptr<LMesh>();
    if (mShownPane >= 0) {
        if (XmppRosterEntry* entry = Entry(mShownPane))
            entry->chatOpen = 0;
        mShownPane = PANE_NONE;
    }
    if (XmppManager* manager = Manager())
        manager->SortRoster(false);
}

void StateClient::ScrollChat(int32_t lines)
{
    GuiDialog* chat = FindDialog(kChatPane);
    if (chat == nullptr || mMessages == nullptr)
        return;
    const int32_t total = static_cast<int32_t>(mMessages->GetLineCount());
    const int32_t shown = static_cast<int32_t>(mMessages->GetMaxLines());
    const int32_t last = std::max(total - shown, 0);
    const int32_t first = std::clamp(static_cast<int32_t>(mMessages->GetFirstLine()) + lines, 0, last);
    mMessages->SetFirstLine(static_cast<uint32_t>(first));
    if (lines < 0) {
        if (first == 0) {
            chat->SetButtonDisabled("scroll_up", true);
            chat->FocusButtonById("scroll_down");
        }
        chat->SetButtonDisabled("scroll_down", false);
    } else {
        if (first == last) {
            chat->SetButtonDisabled("scroll_down", true);
            chat->FocusButtonById("scroll_up");
        }
        chat->SetButtonDisabled("scroll_up", false);
    }
    if (auto* slider = ClientGui::Element<GuiSlider>(chat, "slider"))
        slider->SetValue(static_cast<float>(first), false);
}

void StateClient::SendTypedLine()
{
    GuiDialog* chat = FindDialog(kChatPane);
    XmppRosterEntry* entry = Entry(mShownPane);
    auto* input = chat != nullptr ? ClientGui::Element<GuiText>(chat, "input") : nullptr;
    XmppManager* manager = Manager();
    auto* inputButton = dynamic_cast<GuiButton*>(input);
    // Only a friend can be written to: his chat's input is enabled.
    if (input == nullptr || input->GetText().empty() || entry == nullptr || manager == nullptr ||
        (inputButton != nullptr && inputButton->IsDisabled()))
        return;
    const std::wstring text = input->GetText();
    manager->SendChatMessage(entry->id, text);
    entry->chatLines.push_back(ChatStringPair{0, XmppManager::GetTimeText(), text});
    // Past the limit the oldest lines go and the newest kKeptChatLines remain.
    if (entry->chatLines.size() > XmppManager::kMaxChatLines)
        entry->chatLines.erase(entry->chatLines.begin(),
                               entry->chatLines.end() - static_cast<std::ptrdiff_t>(XmppManager::kKeptChatLines));
    input->SetText(std::wstring(), false);
    // The stored draft must be emptied before the redraw, since OpenChat copies it back into the
    // field. The index is the one already shown, so OpenChat does not sort the roster here.
    entry->inputText.clear();
    OpenChat(mShownPane);
}

void StateClient::OnChatElementAction(GuiElement* element)
{
    GuiDialog* chat = FindDialog(kChatPane);
    const String& id = element->GetId();
    XmppRosterEntry* entry = Entry(mShownPane);
    if (id == "input") {
        auto* input = dynamic_cast<GuiText*>(element);
        const std::wstring text = input != nullptr ? input->GetText() : std::wstring();
        ClientGui::Disable(chat, "send", text.empty());
        if (entry != nullptr)
            entry->inputText = text;
    } else if (id == "send") {
        SendTypedLine();
    } else if (id == "scroll_up") {
        ScrollChat(-static_cast<int32_t>(kScrollLines));
    } else if (id == "scroll_down") {
        ScrollChat(static_cast<int32_t>(kScrollLines));
    } else if (id == "slider" && mMessages != nullptr) {
        auto* slider = dynamic_cast<GuiSlider*>(element);
        if (slider == nullptr)
            return;
        // Negative values are raised to 0 before the cast, as converting a float of -1 or less to
        // an unsigned integer is undefined.
        mMessages->SetFirstLine(static_cast<uint32_t>(std::max(slider->GetValue(), 0.0f)));
        ClientGui::Disable(chat, "scroll_up", slider->GetValue() == slider->GetMin());
        ClientGui::Disable(chat, "scroll_down", slider->GetValue() == slider->GetMax());
    }
}

} // namespace Xmpp
} // namespace Ro3
