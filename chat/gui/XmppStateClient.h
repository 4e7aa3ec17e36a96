#pragma once
// The expanded chat client: the roster pane (the player's own line, a
// scrollable list of contacts with their state icons and a details panel)
// and beside it at most one further pane: the chat with one contact, or the
// search, preferences, help or group-race pane. The roster is redrawn only
// when marked dirty; the manager keeps the state's indices valid through its
// callbacks while it sorts or removes entries.
#include "chat/ChatRecord.h"
#include "chat/XmppRosterEntry.h"
#include "chat/gui/XmppMode.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "media/input/InputEvent.h"
#include "media/input/InputListener.h"
#include "modestates/ModeStateBase.h"
#include "render/textures/LTexture.h"
#include "scene/geometry/LMesh.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class GuiButton;
class GuiDialog;
class GuiElement;
class GuiImage;
class GuiRadio;
class GuiText;
class InputManager;
class LTexture;
class TriMesh;
class XmppManager;

namespace Xmpp {

// Besides the GUI's events it listens to the input manager while active:
// Esc, the mouse wheel and the keys of a shortcut being recorded come from
// the device queue, where keys are scan codes (what the shortcut is checked
// and named by) and the wheel carries its notches.
class StateClient : public ModeStateBase, public InputListener {
    RO3_DECLARE_RTTI
public:
    // The shown pane: a chat is the roster index of its entry (0 or more).
    enum Pane : int32_t { PANE_NONE = -5, PANE_GROUPRACE = -4, PANE_SEARCH = -3, PANE_PREFERENCES = -2, PANE_HELP = -1 };
    static constexpr int32_t kNoEntry = -5;
    // The wheel moves a chat this many lines a notch, as its scroll buttons do.
    static constexpr uint32_t kScrollLines = 2;
    static constexpr size_t kSearchInputLength = 13;
    static constexpr size_t kSearchMinLength = 3;
    static constexpr size_t kStatusInputLength = 41;

    StateClient();
    ~StateClient() override;
    StateClient(const StateClient&) = delete;
    StateClient& operator=(const StateClient&) = delete;

    virtual XmppMode* GetMode() const;
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    // The input manager's queue: Esc released closes the shown pane, then
    // collapses the overlay; a wheel notch scrolls the pane under the
    // pointer; while a shortcut is recorded, the keyboard's keys record it.
    void OnInputEvents(Array<InputEvent>* queue) override;

    // Opens the chat with the contact of the id.
    virtual void OpenChatById(const std::wstring& id);
    virtual void OpenChat(int32_t index);
    virtual void CloseChat();
    virtual void RefreshRoster();
    virtual void UpdateOwnContact(bool force);
    virtual void ShowContactDetails(int32_t entryIndex);
    virtual void CloseContactDetails();
    // Moves the details panel over the two rows below the row's.
    void PlaceDetailsPanel(int32_t row);
    virtual void DeselectChatRow();
    void MarkRosterDirty();
    // The text as the element shows it on one line: an element with the
    // ellipsis gets it whole and shortens it itself, any other one gets it
    // shortened to its width (GuiText::ShortenToLine).
    static std::wstring FitText(GuiText* element, const std::wstring& text);

    // The first mesh of the kind in the object: the object itself, else the
    // first one depth first among a node's children; null for none.
    static LMesh* FindLMesh(Object* object);
    static TriMesh* FindTriMesh(Object* object);
    // The lockable mesh a picture element of the dialog shows cells on, its
    // own one (a plain triangle mesh is converted in its place); null for an
    // id that names no picture, and logged for a picture without a mesh.
    static Ptr<LMesh> CreateMeshCopy(GuiDialog* dialog, const String& id);
    // Puts the cell on the mesh: the texture becomes its first effect's first
    // texture and every corner takes the cell's UV edges on its side. The
    // cell's written flag is cleared in every case: the manager sets it again
    // when the cell's pixels change.
    static void UpdateXmppImg(XmppImgCell& cell, LMesh* mesh, LTexture* texture);

    // The manager's notices.
    virtual void OnRosterReset();
    virtual void OnEntryRemoved(size_t index);
    virtual void OnRowsSwapped(size_t a, size_t b);
    virtual void OnSearchResults(const std::vector<XmppRosterEntry>& entries);
    virtual void RefreshGroupRacePane();

    // The further panes: open or close.
    virtual void ShowGroupRacePane(bool open);
    virtual void ShowSearchPane(bool open);
    virtual void ShowPrefPane(bool open);
    virtual void ShowHelpPane(bool open);
    virtual void ResetSearchPane(bool clearInput, bool force);
    virtual void UpdateSearchResult();
    // A wheel notch with the pointer over the dialog's background: its
    // scroll button as if clicked.
    bool ScrollDialogByWheel(const String& dialogName, float value);

    // The keys' display names joined by "+", modifiers in front; "---" for none.
    static std::wstring ShortcutText(const std::vector<XmppMode::KeyRecord>& keys);
    // "DD.MM. hh:mm - hh:mm": the start's day, month and time and the end's
    // time (start plus duration), in local time.
    static std::wstring GroupRaceTimeText(const ChatRecord& record);
    // A search result's text: the chat account's name first, others in brackets.
    static std::wstring SearchResultText(const XmppRosterEntry& entry);
    // The name a friend request asks: the chat account's, else the first
    // name the result has.
    static std::wstring SearchResultName(const XmppRosterEntry& entry);

    int32_t GetShownPane() const { return mShownPane; }
    int32_t GetRosterOffset() const { return mRosterOffset; }
    int32_t GetDetailsEntry() const { return mDetailsEntry; }
    int32_t GetDetailsStep() const { return mDetailsStep; }
    bool IsHidingOffline() const { return mHideOffline; }
    size_t GetRowCount() const { return mRows.size(); }
    const std::vector<XmppRosterEntry>& GetSearchResults() const { return mSearchResults; }
    int32_t GetSearchOffset() const { return mSearchOffset; }
    int32_t GetSearchPlatform() const { return mSearchPlatform; }
    int32_t GetGroupRaceOffset() const { return mGroupRaceOffset; }

private:
    struct Row {
        Ptr<LMesh> image;
        Ptr<LMesh> activeGame;
        // Whose picture the row shows, so that it is put on only when that changes.
        std::wstring cachedUserId;
        // The game whose icon the row shows and the icon picture it came
        // from: a new icon list is put on again even where another row or
        // the details panel already took the cell's written flag.
        String cachedGameKey;
        Ptr<LTexture> cachedGameTexture;
        GuiRadio* button = nullptr;
        GuiButton* detailsOpen = nullptr;
        GuiButton* detailsClose = nullptr;
        GuiElement* iconNewMessage = nullptr;
        GuiElement* iconAsked = nullptr;
        GuiElement* iconState = nullptr;
        GuiElement* group = nullptr;
    };

    XmppManager* Manager() const;
    std::vector<XmppRosterEntry>* Roster() const;
    XmppRosterEntry* Entry(int32_t index) const;
    GuiDialog* RosterPane() const;
    // The entry a row shows, with the two rows under an open details panel skipped.
    int32_t EntryOfRow(int32_t row) const;
    int32_t VisibleCount() const;
    void ApplyOfflineToggles();
    void ClosePane(int32_t pane);
    void CloseShownPane();
    // Closes one of the four further panes' dialog and, when it was the shown one, the pane.
    void CloseFurtherPane(int32_t pane, const char* dialogId, const char* toggleId);
    void ScrollChat(int32_t lines);
    void OnChatElementAction(GuiElement* element);
    // What "send" does: the typed line goes to the chat's contact (Return in the input does the same).
    void SendTypedLine();
    void OnSearchElementAction(GuiElement* element);
    void OnPrefElementAction(GuiElement* element);
    void OnGroupRaceElementAction(GuiElement* element);
    void OnDetailsConfirm();
    void OnDetailsDelete();
    void ShowDetailsQuestion();
    void RecordShortcutKey(const InputEvent& event);
    // Listens to the platform system's input manager, or stops listening.
    void ListenToInput(bool listen);
    void UpdateRowPicture(int32_t row, XmppRosterEntry& entry);
    void UpdateOwnPicture();
    // The icon of the game the row's contact plays now; hidden when he plays
    // none or a game without an icon.
    void UpdateRowActiveGame(int32_t row, XmppRosterEntry& entry);
    // The row names the contact's user name in the game he plays while the
    // pointer is over its icon, his display name otherwise.
    void OnActiveGameHover(int32_t row);
    // The game icon of the key on the mesh (when the manager has both) and
    // the game's name as the element's tooltip.
    void PutGameIcon(const String& key, LMesh* mesh, GuiElement* element);
    void ShowDetailsIcons(const XmppRosterEntry& entry);
    // The details entry's row names the platform of the details icon under
    // the pointer, and the entry's display name when there is none.
    void OnDetailsIconHover();
    void UpdateShortcutRecording();

    std::vector<Row> mRows;
    Ptr<LMesh> mOwnImage;
    Ptr<LMesh> mChatImage;
    std::vector<Ptr<LMesh>> mDetailsIcons;
    // The platform index each details icon shows, -1 for none.
    std::vector<int32_t> mDetailsIconPlatforms;
    GuiElement* mDetailsPanel = nullptr;
    // Set when a details panel opens: the next refresh gives it the focus.
    bool mFocusDetails = false;
    GuiText* mMessages = nullptr;
    bool mRosterLinked = false;
    int32_t mRosterOffset = 0;
    int32_t mShownPane = PANE_NONE;
    int32_t mDetailsEntry = kNoEntry;
    int32_t mDetailsStep = 0;
    int32_t mDetailsIconOffset = 0;
    bool mHideOffline = false;
    bool mRosterDirty = false;
    bool mSavedCursor = true;
    // The manager this state listens to while active.
    InputManager* mInputManager = nullptr;
    // The pointer as the input queue last placed it.
    float mPointerX = 0.0f;
    float mPointerY = 0.0f;

    std::vector<XmppRosterEntry> mSearchResults;
    int32_t mSearchRows = 0;
    int32_t mSearchOffset = 0;
    int32_t mSearchPlatform = 0;
    std::vector<XmppMode::KeyRecord> mRecording;
    int32_t mGroupRaceRows = 0;
    int32_t mGroupRaceOffset = 0;
};

} // namespace Xmpp
} // namespace Ro3
