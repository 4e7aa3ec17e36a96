/*
 * Keeps the game's picture of the desktop chat program: who is logged in, the contact roster,
 * their pictures, group races and game icons. Update drives the connection once a frame; each
 * message it completes comes back through OnLinkMessage to the parser, and the Received methods
 * change the state, then tell the mode and the application. Pairing runs in order: version
 * request, chat user logged in, SendAuth, success or failure. Contact pictures share one image,
 * divided into cells that a stack of free indices hands out. Requests go the other way, through
 * the Send methods, to the connection.
 */
#include "chat/XmppManager.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "chat/RosterChangedEvent.h"
#include "chat/XmppConnection.h"
#include "chat/XmppMessageParser.h"
#include "chat/XmppRegistrationAnswers.h"
#include "chat/gui/XmppMode.h"
#include "core/system/DateTime.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"
#include "render/images/SettableImageDefinition.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace Ro3 {

namespace {

// Takes the place of a password in the log form of a message; the form that goes over the link is
// built separately with the real value.
const wchar_t* const kHiddenSecret = L"***";

std::wstring LowerName(const std::wstring& name)
{
    std::wstring lower;
    WideToLower(lower, name);
    return lower;
}

} // namespace

XmppManager::XmppManager(XmppMode* mode)
    : mMode(mode), mOwnEntryChanged(0), mUnread(0), mLoginState(LOGIN_IDLE), mChatUserLoggedIn(0), mRaceActive(0),
      mShowPopups(1), mShowDuringRace(0), mShowStatusChange(1), mPendingChatUserId(-1), mTriedCachedPassword(0),
      mRegistrationAnswers(nullptr)
{
    // The connection is polled by Update and calls back into this object from inside that call, so
    // nothing arrives while the constructor is still running.
    mConnection = std::make_unique<XmppConnection>(this);
    mParser = std::make_unique<XmppMessageParser>(this);
    if (Profile* profile = ActiveProfile()) {
        mShowPopups = profile->GetShowPopups() ? 1 : 0;
        mShowDuringRace = profile->GetShowDuringRace() ? 1 : 0;
        mShowStatusChange = profile->GetShowStatusChange() ? 1 : 0;
        if (IsGameUserLoggedIn())
            mAuthNickname = profile->GetNickname();
    }
    // The nickname found at start counts as already seen, so that CheckGameLogin does not reset
    // the roster for it on the first frame.
    mCheckedNickname = mAuthNickname;
    // The side doubles until enough whole 48-pixel cells fit: 64 holds 1, 128 holds 2 x 2 = 4, 256
    // holds 25 and 512 holds 100. The pixels left over at the right and bottom edges stay unused.
    int32_t side = 1;
    while ((side / XmppImgCell::kUserCellSide) * (side / XmppImgCell::kUserCellSide) < kInitialUserCells)
        side *= 2;
    mUserPicture = NewPicture(side, side);
    RefillFreeCells();
}

// Destroying a connection that is open or being opened closes it, which calls OnLinkClosed and
// from there the mode's NotifyRosterReset. The mode must therefore still exist when the manager is
// destroyed.
XmppManager::~XmppManager()
{
    // The link's last close still reaches this manager while it is whole.
    mConnection.reset();
    mParser.reset();
}

// ---- Outside services

Profile* XmppManager::ActiveProfile()
{
    // The cast gives null when the active profile is of another kind, so callers have one null
    // check for no application, no profile and the wrong profile.
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

bool XmppManager::IsGameUserLoggedIn()
{
    System* system = GetSystem();
    auto* protocol = system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
    return protocol != nullptr && protocol->IsLoggedIn();
}

std::wstring XmppManager::GameId()
{
    System* system = GetSystem();
    return system != nullptr ? WideFromUtf8(system->GetGameName().GetText()) : std::wstring();
}

std::wstring XmppManager::EditionName()
{
    Application* application = GetSystemApplication();
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    return properties != nullptr ? WideFromUtf8(properties->GetString("edition").GetText()) : std::wstring();
}

// Gives an empty string when there is no system, no table or no such key. GuiTextOrKey relies on
// that to tell a missing text from a found one.
std::wstring XmppManager::GuiText(const String& key) const
{
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    std::wstring text;
    if (table == nullptr || !table->GetString(text, key))
        return std::wstring();
    return text;
}

// A missing translation shows its key on screen instead of an empty label.
std::wstring XmppManager::GuiTextOrKey(const String& key) const
{
    std::wstring text = GuiText(key);
    return text.empty() ? WideFromLatin1(key) : text;
}

// The table key is the prefix and the configured track name. Without a configuration the name is
// empty and the bare prefix is looked up.
std::wstring XmppManager::TrackText(int32_t trackId) const
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    const String trackName = config != nullptr ? config->GetTrackName(trackId) : String();
    return GuiTextOrKey(String("dialog_track_") + trackName);
}

bool XmppManager::IsLinkConnected() const { return mConnection->GetState() == XmppConnection::STATE_CONNECTED; }

void XmppManager::Send(const std::wstring& text) { mConnection->Send(text, text); }

// The connection logs the second text even when it is not connected, so a message with a password
// must come through this form with the password replaced.
void XmppManager::Send(const std::wstring& text, const std::wstring& logText) { mConnection->Send(text, logText); }

// ---- Frame

void XmppManager::Update(double frameTime)
{
    // The state is taken before the update, so the version request is queued exactly once for each
    // new connection. It leaves on the next update, since the connection flushes its queue at the
    // start of a connected one.
    const bool wasConnected = IsLinkConnected();
    mConnection->Update(frameTime);
    if (!wasConnected && IsLinkConnected())
        Send(XmppMessageParser::BuildGetVersion());
    // The login is polled, not announced: a nickname change or a logout in the game is noticed
    // here, at the latest one frame after it happened.
    CheckGameLogin();
    System* system = GetSystem();
    if (system != nullptr && system->GetSharedFlag()) {
        // mRaceActive remembers the previous frame, so the overlay is hidden only when the shared
        // flag turns on. Without it, an overlay the player opened during a race would be hidden
        // again on every frame.
        if (mRaceActive == 0) {
            mRaceActive = 1;
            if (mShowDuringRace == 0 && mMode != nullptr)
                mMode->ShowHidden();
        }
    } else {
        mRaceActive = 0;
    }
}

// Hides the overlay on every call with true, not only on a change. The next Update sets
// mRaceActive from the shared flag again, so a value that disagrees with that flag lasts no longer
// than that.
void XmppManager::SetRaceActive(bool active)
{
    mRaceActive = active ? 1 : 0;
    if (active && mShowDuringRace == 0 && mMode != nullptr)
        mMode->ShowHidden();
}

void XmppManager::CheckGameLogin()
{
    if (IsGameUserLoggedIn()) {
        Profile* profile = ActiveProfile();
        if (profile == nullptr)
            return;
        const std::wstring nickname = profile->GetNickname();
        // Two names are compared because SendAuth is skipped while no chat user is logged in. If
        // the last name sent was "A" and the player is now "B", mAuthNickname stays "A";
        // mCheckedNickname becomes "B" and keeps the roster from being reset again on every
        // following frame.
        if (nickname != mAuthNickname && nickname != mCheckedNickname) {
            mCheckedNickname = nickname;
            ResetRoster();
            if (mChatUserLoggedIn != 0)
                SendAuth();
        }
        return;
    }
    // Forgetting the checked name makes the next login count as new, even under the same nickname.
    // mAuthNickname is emptied as well, so the logout is sent once and not on every frame.
    mCheckedNickname.clear();
    if (!mAuthNickname.empty()) {
        mAuthNickname.clear();
        mLoginState = LOGIN_IDLE;
        Send(XmppMessageParser::BuildUserLoggedOut());
    }
}

void XmppManager::SendAuth()
{
    Profile* profile = ActiveProfile();
    if (!IsGameUserLoggedIn() || profile == nullptr) {
        mLoginState = LOGIN_IDLE;
        return;
    }
    // Both names are set before the request, so CheckGameLogin does not take this nickname for a
    // change and start over. The state stays at waiting until ReceivedAuthSuccess or
    // ReceivedAuthFailed replaces it.
    mAuthNickname = profile->GetNickname();
    mCheckedNickname = mAuthNickname;
    Send(XmppMessageParser::BuildAuth(mAuthNickname, GameId(), EditionName()));
    mLoginState = LOGIN_WAITING;
}

// ---- From the link

void XmppManager::OnLinkMessage(const std::wstring& text) { ParseMessage(text); }

// Called from the connection's Close, for a failed attempt as well as for a lost connection, so it
// has to work when there is nothing to forget.
void XmppManager::OnLinkClosed()
{
    ResetRoster();
    ClearChatUser();
}

void XmppManager::ParseMessage(const std::wstring& text)
{
    // A message that cannot be parsed is logged without its text, and the link stays open: frames
    // are bounded by their byte count, so the next one is still readable.
    if (!mParser->Parse(text))
        LogError("%s %s", "XmppManager::ParseMessage:", "failed to parse a command");
}

// Forgets the whole roster together with every cell assignment, the player's own included. The own
// entry keeps its name, id and pixels but has no cell until its picture is placed again.
void XmppManager::ResetRoster()
{
    mUnread = 0;
    mLoginState = LOGIN_IDLE;
    // Every assignment is forgotten at once, so the stack is refilled whole.
    mOwnEntry.picture.cellIndex = -1;
    mRoster.clear();
    RefillFreeCells();
    if (mMode != nullptr)
        mMode->NotifyRosterReset();
    mGroupRaces.clear();
}

// Gives the cells back one by one, because the own entry keeps its cell here, unlike in
// ResetRoster. Clearing the list without this would lose those indices from the free stack.
void XmppManager::ClearRoster()
{
    for (XmppRosterEntry& entry : mRoster)
        ReleaseCell(entry.picture);
    mRoster.clear();
}

void XmppManager::ClearChatUser()
{
    mChatUserId.clear();
    mChatUserLoggedIn = 0;
}

// ---- Pairing and login

void XmppManager::ReceivedVersion(int32_t version)
{
    // The expected version changes nothing; pairing goes on when the chat program reports its
    // logged-in user.
    if (version != 1)
        mLoginState = LOGIN_VERSION_ERROR;
}

void XmppManager::ReceivedUserLoggedIn(int32_t check, const XmppRosterEntry& entry)
{
    if (check != 1) {
        mLoginState = LOGIN_VERSION_ERROR;
        return;
    }
    // A repeated report of the user already known is ignored, so it does not start a second
    // authentication.
    if (entry.id == mChatUserId && mChatUserLoggedIn != 0)
        return;
    mChatUserId = entry.id;
    mChatUserLoggedIn = 1;
    ReplaceOwnEntry(entry);
    if (mPendingChatUserId != -1 && !mAttemptPassword.empty()) {
        // The chat program took the password of the login by id: now it may be kept.
        if (Profile* profile = ActiveProfile())
            profile->SetCred(mAttemptPassword);
    }
    // Cleared after the password was stored, and for every accepted login, so it is not kept in
    // memory longer than the attempt and no later login can be mistaken for the pending one.
    mAttemptPassword.clear();
    mPendingChatUserId = -1;
    SendAuth();
}

void XmppManager::ReceivedUserLoggedOut()
{
    // Also the second half of a change of user. The chat user must be cleared before LoginUserById
    // runs, or it would find somebody logged in and send another logout instead of the login.
    ResetRoster();
    ClearChatUser();
    if (mPendingChatUserId != -1)
        LoginUserById(mPendingChatUserId);
}

// Logs a chat user in by id, in two steps when somebody else is logged in. With user 5 active, a
// call for 9 stores 9 as pending and sends only a logout; the logged-out message then calls this
// again with 9, and that time the password is sent. An id of -1 means no login is pending.
void XmppManager::LoginUserById(int32_t chatUserId)
{
    if (!IsLinkConnected())
        return;
    mPendingChatUserId = chatUserId;
    if (mChatUserLoggedIn != 0) {
        SendLogoutUser();
        ClearChatUser();
        return;
    }
    Profile* profile = ActiveProfile();
    // The cached password goes first and the game user's password second. When the cached one is
    // refused, ReceivedLoginFailedById empties it and calls this method again, which then finds it
    // empty and takes the other, so one login makes at most two attempts.
    std::wstring password = profile != nullptr ? profile->GetCred() : std::wstring();
    mTriedCachedPassword = password.empty() ? 0 : 1;
    if (mTriedCachedPassword != 0) {
        LogInfoTo(gLogXmpp, "LoginUserById: try cached pwd");
    } else {
        if (profile != nullptr)
            password = WideFromUtf8(profile->GetPassword().GetText());
        LogInfoTo(gLogXmpp, "LoginUserById: try game user pwd");
    }
    // Remembered so that ReceivedUserLoggedIn can store it in the profile once it is known to
    // work.
    mAttemptPassword = password;
    Send(XmppMessageParser::BuildLoginUserById(chatUserId, password),
         XmppMessageParser::BuildLoginUserById(chatUserId, kHiddenSecret));
}

void XmppManager::ReceivedLoginFailedById(int32_t id)
{
    // An answer for an id other than the pending one belongs to some other attempt and must not
    // erase the cached password or end the current login.
    if (id != mPendingChatUserId) {
        LogError("XmppManager::ReceivedLoginFailedById: mismatching xmpp user ids");
        return;
    }
    mAttemptPassword.clear();
    // This has to come before the retry below: LoginUserById would otherwise pick the refused
    // cached password again and go round without end.
    if (Profile* profile = ActiveProfile())
        profile->SetCred(std::wstring());
    if (mTriedCachedPassword != 0)
        LoginUserById(mPendingChatUserId);
    else
        mPendingChatUserId = -1;
}

void XmppManager::ReplaceOwnEntry(const XmppRosterEntry& entry)
{
    // The same user keeps the picture it has; another user's cell is free again.
    XmppImgCell picture = mOwnEntry.picture;
    // Two empty ids do not count as the same user, so an entry without an id does not inherit a
    // picture.
    const bool sameUser = !entry.id.empty() && entry.id == mOwnEntry.id;
    if (!sameUser)
        ReleaseCell(mOwnEntry.picture);
    // The assignment replaces the picture as well. That is why another user's cell was released
    // before it, since its index would be lost here, and why the same user's picture is put back
    // after it.
    mOwnEntry = entry;
    if (sameUser)
        mOwnEntry.picture = picture;
}

void XmppManager::ReceivedAuthSuccess(const XmppRosterEntry& entry)
{
    mLoginState = LOGIN_PAIRED;
    ReplaceOwnEntry(entry);
    mOwnEntryChanged = 1;
    // An overlay that is open moves on to the client view; one that is hidden or reduced to its
    // button is left alone.
    if (mMode != nullptr && !mMode->IsHiddenOrButton())
        mMode->ShowClient();
}

// The failure code itself becomes the login state, so the codes share one range of numbers with
// the LOGIN constants.
void XmppManager::ReceivedAuthFailed(int32_t code) { mLoginState = code; }

// ---- Roster

float XmppManager::AlphaFor(const XmppRosterEntry& entry)
{
    // Full opacity needs both a known friendship state and a presence other than 0; everybody else
    // is drawn at 0.3.
    return entry.subscription != XmppRosterEntry::NO_FRIENDSHIP && entry.presence != 0 ? 1.0f : 0.3f;
}

void XmppManager::SetDefaultStatusText(XmppRosterEntry& entry) const
{
    // A text the contact wrote is kept; only an empty one is filled in. A contact who is present,
    // with none of the friendship states below, stays without a text.
    if (!entry.statusText.empty())
        return;
    switch (entry.subscription) {
    case XmppRosterEntry::ASKS_FRIENDSHIP:
        // The text goes on from the name ("wants to be your friend"): the
        // details panel that shows it lies over the rows below the name, so
        // it names the player itself.
        entry.statusText = entry.name.empty() ? GuiText("xmpp_is_requesting_friendship")
                                              : entry.name + L" " + GuiText("xmpp_is_requesting_friendship");
        break;
    case XmppRosterEntry::FRIENDSHIP_REQUESTED:
        entry.statusText = GuiText("xmpp_friendship_requested");
        break;
    case XmppRosterEntry::DECLINED:
        entry.statusText = GuiText("xmpp_friendship_declined");
        break;
    case XmppRosterEntry::REMOVED:
        entry.statusText = GuiText("xmpp_friendship_removed");
        break;
    default:
        if (entry.presence == 0)
            entry.statusText = GuiText("xmpp_offline");
        break;
    }
}

void XmppManager::ReceivedFullRoster(const std::vector<XmppRosterEntry>& entries)
{
    // The old entries hold the only record of which cells they use, so the cells go back to the
    // stack before the list is replaced.
    for (XmppRosterEntry& old : mRoster)
        ReleaseCell(old.picture);
    mRoster = entries;
    for (XmppRosterEntry& entry : mRoster) {
        // Each contact starts without a cell and takes one when its picture arrives in
        // ReceivedAvatarUpdated.
        entry.picture = XmppImgCell();
        entry.picture.alphaFactor = AlphaFor(entry);
        SetDefaultStatusText(entry);
    }
    // A whole roster comes in any order: put it in order at once, so that the
    // pairwise sort below only confirms it (thousands of contacts would cost
    // it quadratic time).
    std::stable_sort(mRoster.begin(), mRoster.end(),
                     [](const XmppRosterEntry& a, const XmppRosterEntry& b) { return BelongsAfter(b, a); });
    SortRoster(true);
}

void XmppManager::ReceivedEntryAdded(const XmppRosterEntry& entry)
{
    // A contact already listed is left as it is, which keeps ids unique for the lookups by id.
    if (FindRosterEntryById(entry.id) != nullptr)
        return;
    mRoster.push_back(entry);
    // The reference is good only until SortRoster, which swaps entries; after that it may name
    // another contact.
    XmppRosterEntry& added = mRoster.back();
    added.picture = XmppImgCell();
    added.picture.alphaFactor = AlphaFor(added);
    SetDefaultStatusText(added);
    SortRoster(true);
}

void XmppManager::ReceivedEntryUpdated(const XmppRosterEntry& entry)
{
    if (XmppRosterEntry* stored = FindRosterEntryById(entry.id)) {
        // The popup has to come before the fields are copied, since it compares the new presence
        // with the stored one. It appears only for confirmed friends and only when the presence
        // really changed.
        if (mShowStatusChange != 0 && entry.subscription == XmppRosterEntry::FRIENDS &&
            entry.presence != stored->presence && mMode != nullptr) {
            const char* key = entry.presence == 1   ? "xmpp_useronline"
                              : entry.presence == 2 ? "xmpp_useraway"
                              : entry.presence == 0 ? "xmpp_useroffline"
                                                    : "";
            mMode->ShowUserPopup(stored->name, GuiTextOrKey(key), stored->picture);
        }
        // Copied field by field, not as a whole, so that the contact's picture, chat lines and
        // unread mark survive the update.
        stored->name = entry.name;
        stored->subscription = entry.subscription;
        stored->presence = entry.presence;
        stored->statusText = entry.statusText;
        stored->extraNumber1 = entry.extraNumber1;
        stored->extraNumber2 = entry.extraNumber2;
        stored->extraText = entry.extraText;
        stored->platformKeys = entry.platformKeys;
        stored->userNames = entry.userNames;
        stored->activeGame = entry.activeGame;
        // Only a change of fading writes the cell again.
        const float oldAlpha = stored->picture.alphaFactor;
        // A contact going offline drops from 1.0 to 0.3 and one coming back returns to 1.0. Any
        // other update leaves the factor alone, which spares rewriting the cell and, with it,
        // rebuilding the texture. The exact comparison works because the factor is set from the
        // same constants.
        if (stored->presence == 0) {
            if (oldAlpha != 0.3f)
                stored->picture.alphaFactor = 0.3f;
        } else if (oldAlpha == 0.3f) {
            stored->picture.alphaFactor = 1.0f;
        }
        if (stored->picture.alphaFactor != oldAlpha && stored->picture.cellIndex >= 0)
            WriteImgCell(mUserPicture.Get(), stored->picture);
        SetDefaultStatusText(*stored);
        SortRoster(true);
    }
    // Checked apart from the roster search, because the player's own entry is kept outside
    // mRoster.
    if (!entry.id.empty() && entry.id == mOwnEntry.id) {
        mOwnEntry.name = entry.name;
        mOwnEntry.subscription = entry.subscription;
        mOwnEntry.presence = entry.presence;
        mOwnEntry.statusText = entry.statusText;
        mOwnEntryChanged = 1;
    }
}

void XmppManager::ReceivedEntryRemoved(const std::wstring& id)
{
    for (size_t i = 0; i < mRoster.size(); ++i) {
        if (mRoster[i].id != id)
            continue;
        ReleaseCell(mRoster[i].picture);
        mRoster.erase(mRoster.begin() + static_cast<std::ptrdiff_t>(i));
        // The mode drops its row before the sort begins, because the swap notices that follow
        // count rows without the removed contact.
        if (mMode != nullptr)
            mMode->NotifyEntryRemoved(i);
        SortRoster(true);
        return;
    }
}

void XmppManager::ReceivedAvatarChanged(const std::vector<uint8_t>& bytes)
{
    // The flag is raised only when the picture was accepted; TakeOwnEntryChanged passes it on.
    if (PlacePicture(mOwnEntry.picture, bytes))
        mOwnEntryChanged = 1;
}

void XmppManager::ReceivedAvatarUpdated(const std::wstring& id, const std::vector<uint8_t>& bytes)
{
    XmppRosterEntry* entry = FindRosterEntryById(id);
    if (entry == nullptr)
        return;
    if (!PlacePicture(entry->picture, bytes))
        return;
    // False tells the listeners that only a picture changed and the list of contacts is the same.
    if (Application* application = GetSystemApplication()) {
        Xmpp::RosterChangedEvent event(false);
        application->HandleEvent(&event);
    }
}

// ---- Pictures

Ptr<Image> XmppManager::NewPicture(int32_t width, int32_t height)
{
    // One level of four bytes a pixel, so a side of 512 takes 1,048,576 bytes. The size is
    // multiplied as size_t to keep it out of 32-bit signed arithmetic.
    Ptr<Image> picture(new Image(Image::RGBA8, width, height, 1, 1, 1, nullptr, true));
    // Cleared, though only cells are ever shown: a texture never uploads
    // whatever the allocator left there.
    picture->SetLevelData(0, 0, new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 4]());
    return picture;
}

void XmppManager::RefillFreeCells()
{
    const int32_t width = std::max(mUserPicture->GetWidth(), 1);
    const int32_t height = std::max(mUserPicture->GetHeight(), 1);
    const int32_t cells = (width / XmppImgCell::kUserCellSide) * (height / XmppImgCell::kUserCellSide);
    // As many free indices as cells means that none is in use, so the stack is already complete.
    // Otherwise it is rebuilt in full, so callers must first have dropped every assignment, or one
    // cell would be handed out twice.
    if (static_cast<int32_t>(mFreeCells.size()) == cells)
        return;
    mFreeCells.clear();
    // Pushed from the highest down because indices are taken from the back: a 128 x 128 picture
    // pushes 3, 2, 1, 0 and hands out 0, the top left cell, first.
    for (int32_t index = cells - 1; index >= 0; --index)
        mFreeCells.push_back(index);
}

// Setting the index to -1 makes a second release do nothing. The pixels stay with the entry, and
// the shared picture keeps its old content until the cell is written for its next owner.
void XmppManager::ReleaseCell(XmppImgCell& cell)
{
    if (cell.cellIndex >= 0)
        mFreeCells.push_back(cell.cellIndex);
    cell.cellIndex = -1;
}

// Overwrites the index without releasing an old one, so the cell must not hold one. The texture
// coordinates fit the picture of this moment; the pixels are left for the caller to write.
bool XmppManager::TakeFreeCell(XmppImgCell& cell)
{
    if (mFreeCells.empty())
        return false;
    cell.cellIndex = mFreeCells.back();
    mFreeCells.pop_back();
    CalculateUVs(cell, mUserPicture.Get());
    return true;
}

bool XmppManager::PlacePicture(XmppImgCell& cell, const std::vector<uint8_t>& bytes)
{
    // A picture of another size would change nothing: it takes no cell
    // either, so a peer cannot grow the shared picture with broken ones.
    if (bytes.size() != static_cast<size_t>(cell.width) * static_cast<size_t>(cell.height) * 4) {
        LogError("XmppManager::UpdateXmppImgSource: unequal array sizes detected");
        return false;
    }
    // Growing the picture deals new cells to the roster and the own entry, this one among them
    // when it belongs to either. The second check catches a cell that is in neither and so got no
    // index.
    if (cell.cellIndex < 0 && !TakeFreeCell(cell)) {
        if (!IncreaseUserImgTex() || cell.cellIndex < 0)
            return false;
    }
    UpdateXmppImgSource(cell, bytes);
    WriteImgCell(mUserPicture.Get(), cell);
    return true;
}

// Built on the first request after a change, so many pictures arriving in one frame cost one new
// texture. Ask for it each time it is drawn, as any cell written drops the current one.
LTexture* XmppManager::GetUserImgTexture()
{
    if (mUserImgTexture.Get() == nullptr) {
        Ptr<SettableImageDefinition> definition(new SettableImageDefinition());
        definition->SetImage(mUserPicture.Get());
        mUserImgTexture = new LTexture(definition.Get());
        mUserImgTexture->SetName("UserImgTex");
    }
    return mUserImgTexture.Get();
}

void XmppManager::CalculateUVs(XmppImgCell& cell, const Image* picture)
{
    const int32_t width = picture != nullptr && picture->GetWidth() > 0 ? picture->GetWidth() : 1;
    const int32_t height = picture != nullptr && picture->GetHeight() > 0 ? picture->GetHeight() : 1;
    // A picture narrower than one cell has no column; count one so that the
    // rectangle can still be computed (and the failure is logged below).
    const int32_t columns = std::max(width / cell.width, 1);
    // With a picture 512 wide and 48-pixel cells there are 10 columns, so index 23 lies in row 2,
    // column 3.
    const int32_t row = cell.cellIndex / columns;
    const int32_t column = cell.cellIndex - row * columns;
    const int32_t rows = height / cell.height;
    if (row >= rows || width < cell.width)
        LogError("XmppManager::CalculateUVs failed");
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The half texel keeps filtered sampling from picking up the neighbouring cell. For index 23
    // in a 512-wide picture the left edge is 144.5 / 512 and the right edge 191.5 / 512.
    cell.uvLeft = static_cast<float>(cell.width * column) / w + 0.5f / w;
    cell.uvTop = static_cast<float>(cell.height * row) / h + 0.5f / h;
    cell.uvRight = static_cast<float>(cell.width * (column + 1)) / w - 0.5f / w;
    cell.uvBottom = static_cast<float>(cell.height * (row + 1)) / h - 0.5f / h;
}

void XmppManager::WriteImgCell(Image* picture, XmppImgCell& cell)
{
    uint8_t* bytes = picture != nullptr ? picture->GetLevelData(0) : nullptr;
    if (bytes == nullptr || cell.cellIndex < 0 || cell.width <= 0 || cell.height <= 0)
        return;
    const int32_t width = picture->GetWidth();
    const int32_t columns = width / cell.width;
    // A cell outside the picture is never written: it would land past its pixels.
    if (columns <= 0 || cell.cellIndex / columns >= picture->GetHeight() / cell.height) {
        LogError("XmppManager::WriteImgCell: cell %d outside the picture", cell.cellIndex);
        return;
    }
    const int32_t row = cell.cellIndex / columns;
    const int32_t column = cell.cellIndex - row * columns;
    // A cell without pixels is written as blank instead of being skipped, so that the picture of
    // the cell's previous owner does not show through.
    const ColorRGBA* pixels = cell.pixels != nullptr ? cell.pixels->data() : nullptr;
    auto toByte = [](float value) {
        // Rounded and clamped, so values outside 0 to 1 cannot wrap round. An opaque pixel at
        // factor 0.3 gives 76.5, stored as 77. The factor is applied only here and the cell's own
        // pixels stay unfaded, so full opacity can be restored later.
        return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L));
    };
    for (int32_t y = 0; y < cell.height; ++y) {
        uint8_t* out = bytes + (static_cast<size_t>(row * cell.height + y) * static_cast<size_t>(width) +
                                static_cast<size_t>(column * cell.width)) * 4;
        for (int32_t x = 0; x < cell.width; ++x, out += 4) {
            const ColorRGBA pixel = pixels != nullptr ? pixels[y * cell.width + x] : ColorRGBA();
            out[0] = toByte(pixel.r);
            out[1] = toByte(pixel.g);
            out[2] = toByte(pixel.b);
            out[3] = toByte(pixel.a * cell.alphaFactor);
        }
    }
    cell.written = 1;
    // The texture is built again from the picture on the next request.
    mUserImgTexture = nullptr;
}

bool XmppManager::UpdateXmppImgSource(XmppImgCell& cell, const std::vector<uint8_t>& bytes)
{
    // Negative sides count as 0, so the conversion to size_t cannot turn them into a huge number.
    const size_t count = static_cast<size_t>(std::max(cell.width, 0)) * static_cast<size_t>(std::max(cell.height, 0));
    if (bytes.size() != count * 4) {
        LogError("XmppManager::UpdateXmppImgSource: unequal array sizes detected");
        return false;
    }
    // A new block: copies of the cell elsewhere keep the pixels they showed.
    auto pixels = std::make_shared<std::vector<ColorRGBA>>(count);
    // The bytes arrive shifted by 128: 128 becomes 0.0, 127 becomes 1.0, and 0 becomes 128 / 255,
    // about 0.5.
    auto channel = [](uint8_t byte) { return static_cast<float>((byte + 128) % 256) / 255.0f; };
    for (size_t i = 0; i < count; ++i)
        (*pixels)[i] = ColorRGBA(channel(bytes[i * 4]), channel(bytes[i * 4 + 1]), channel(bytes[i * 4 + 2]),
                                 channel(bytes[i * 4 + 3]));
    cell.pixels = std::move(pixels);
    return true;
}

bool XmppManager::IncreaseUserImgTex()
{
    const auto cellsOf = [](int64_t width, int64_t height) {
        return (width / XmppImgCell::kUserCellSide) * (height / XmppImgCell::kUserCellSide);
    };
    int64_t width = std::max(mUserPicture->GetWidth(), 1);
    int64_t height = std::max(mUserPicture->GetHeight(), 1);
    // Room for every contact, with a picture or without, and one more for the player. With 130
    // contacts 131 cells are needed: a side of 512 has 100, so it doubles to 1024, which has 21 x
    // 21 = 441.
    const int64_t needed = static_cast<int64_t>(mRoster.size()) + 1;
    while (cellsOf(width, height) < needed && width * 2 <= kMaxPictureSide && height * 2 <= kMaxPictureSide) {
        width *= 2;
        height *= 2;
    }
    // A picture that already has enough cells, or cannot grow further, is kept and only its cells
    // are dealt again.
    if (width != mUserPicture->GetWidth() || height != mUserPicture->GetHeight()) {
        mUserPicture = NewPicture(static_cast<int32_t>(width), static_cast<int32_t>(height));
        mUserImgTexture = nullptr;
    }
    // All indices are dealt anew because an index means another place once the width changes: 23
    // is row 2, column 3 with 10 columns, but row 1, column 2 with 21. The old assignments are
    // wiped below, without releasing them, since the new stack already holds every index.
    mFreeCells.clear();
    for (int64_t index = cellsOf(width, height) - 1; index >= 0; --index)
        mFreeCells.push_back(static_cast<int32_t>(index));
    for (XmppRosterEntry& entry : mRoster)
        entry.picture.cellIndex = -1;
    mOwnEntry.picture.cellIndex = -1;
    for (XmppRosterEntry& entry : mRoster) {
        // Fails only when the size limit left fewer cells than needed. The contacts not yet
        // reached, and the player, then stay without a cell.
        if (!TakeFreeCell(entry.picture)) {
            LogError("XmppManager::IncreaseUserImgTex() failed");
            return false;
        }
        WriteImgCell(mUserPicture.Get(), entry.picture);
    }
    if (!TakeFreeCell(mOwnEntry.picture)) {
        LogError("XmppManager::IncreaseUserImgTex() failed");
        return false;
    }
    WriteImgCell(mUserPicture.Get(), mOwnEntry.picture);
    // Every cell may have moved, so rows showing a picture need its new coordinates and the new
    // texture.
    if (Application* application = GetSystemApplication()) {
        Xmpp::RosterChangedEvent event(false);
        application->HandleEvent(&event);
    }
    return true;
}

std::wstring XmppManager::GetGameName(const std::string& key) const
{
    const auto found = mGameNames.find(key);
    return found != mGameNames.end() ? found->second : std::wstring();
}

// The pointer leads into mRoster, so it must not be kept across anything that adds, removes or
// sorts entries. The player's own entry is not searched.
XmppRosterEntry* XmppManager::FindRosterEntryById(const std::wstring& id)
{
    for (XmppRosterEntry& entry : mRoster)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

String XmppManager::GetGameKey() const
{
    return XmppMessageParser::MakePlatformKey(2, GameId());
}

namespace {

bool HasGameName(const XmppRosterEntry& entry, const std::wstring& playerName, const String& key)
{
    // Keys and names are parallel lists, where the same position belongs together; the shorter one
    // sets the limit, so uneven lists are not read past their end.
    const size_t count = std::min(entry.platformKeys.size(), entry.userNames.size());
    for (size_t i = 0; i < count; ++i)
        if (entry.userNames[i] == playerName && entry.platformKeys[i] == key)
            return true;
    return false;
}

} // namespace

// Finds who plays this game under the given name. Contacts without a friendship are passed over,
// and the player's own entry is tried last. An empty name finds nobody, though an entry may hold
// an empty user name.
XmppRosterEntry* XmppManager::FindRosterEntryByName(const std::wstring& playerName)
{
    if (playerName.empty())
        return nullptr;
    const String key = GetGameKey();
    for (XmppRosterEntry& entry : mRoster)
        if (entry.subscription != XmppRosterEntry::NO_FRIENDSHIP && HasGameName(entry, playerName, key))
            return &entry;
    if (HasGameName(mOwnEntry, playerName, key))
        return &mOwnEntry;
    return nullptr;
}

// An empty key stands for the running game. The result points into the entry and lives no longer
// than it does.
const std::wstring* XmppManager::GetRosterNameForGame(const XmppRosterEntry& entry, const String& key) const
{
    const String wanted = key.IsEmpty() ? GetGameKey() : key;
    const size_t count = std::min(entry.platformKeys.size(), entry.userNames.size());
    for (size_t i = 0; i < count; ++i)
        if (entry.platformKeys[i] == wanted)
            return &entry.userNames[i];
    return nullptr;
}

// True when the first entry must stand below the second. The first rule on which they differ
// decides: unread messages on top, strangers at the bottom, present before absent, then friendship
// state, then the name without regard to case. Equal entries give false both ways, which
// std::stable_sort requires and without which SortRoster would swap them for ever.
bool XmppManager::BelongsAfter(const XmppRosterEntry& first, const XmppRosterEntry& second)
{
    if ((first.unread != 0) != (second.unread != 0))
        return second.unread != 0;
    const bool firstStranger = first.subscription == XmppRosterEntry::NO_FRIENDSHIP;
    const bool secondStranger = second.subscription == XmppRosterEntry::NO_FRIENDSHIP;
    if (firstStranger != secondStranger)
        return firstStranger;
    if ((first.presence != 0) != (second.presence != 0))
        return first.presence == 0;
    const bool firstFriend = first.subscription == XmppRosterEntry::FRIENDS;
    const bool secondFriend = second.subscription == XmppRosterEntry::FRIENDS;
    // Contacts who are not confirmed friends, such as those asking for friendship, stand above the
    // friends of the same presence group, where they are easier to notice.
    if (firstFriend != secondFriend)
        return firstFriend;
    return LowerName(second.name) < LowerName(first.name);
}

// The mode hears of each swap after it was made, so its rows can follow the roster step by step
// without being built again.
bool XmppManager::OrderRosterPair(size_t i, size_t j)
{
    if (!BelongsAfter(mRoster[i], mRoster[j]))
        return false;
    std::swap(mRoster[i], mRoster[j]);
    if (mMode != nullptr)
        mMode->NotifyRowsSwapped(i, j);
    return true;
}

void XmppManager::SortRoster(bool entriesChanged)
{
    // Sent before the first swap: listeners see the entries in the order they have now, and the
    // swap notices then lead the mode to the sorted order.
    if (Application* application = GetSystemApplication()) {
        Xmpp::RosterChangedEvent event(entriesChanged);
        application->HandleEvent(&event);
    }
    // With fewer than two entries there is nothing to do, and size() - 1 in the backward pass can
    // never wrap below zero.
    bool swapped = mRoster.size() > 1;
    while (swapped) {
        swapped = false;
        // The call stands before the || so that it runs for every pair; the other way round, the
        // first swap would skip the rest of the pass. From D, B, C, A the forward pass makes B, C,
        // A, D.
        for (size_t i = 0; i + 1 < mRoster.size(); ++i)
            swapped = OrderRosterPair(i, i + 1) || swapped;
        if (!swapped)
            break;
        // The backward pass carries early entries up in one go: B, C, A, D becomes A, B, C, D, and
        // the next forward pass swaps nothing and ends the loop.
        swapped = false;
        for (size_t i = mRoster.size() - 1; i > 0; --i)
            swapped = OrderRosterPair(i - 1, i) || swapped;
    }
    // The line of names is put together only when it will be logged, and stops after 20 contacts.
    if (entriesChanged && gLogXmpp.level >= LOG_INFO) {
        std::wstring order;
        for (size_t i = 0; i < mRoster.size() && i < 20; ++i)
            order += (i > 0 ? L", " : L"") + mRoster[i].name;
        LogInfoTo(gLogXmpp, "XmppManager::SortRoster: %d contacts: %s", static_cast<int32_t>(mRoster.size()),
                  Utf8FromWide(order).c_str());
    }
}

void XmppManager::SortByName(std::vector<XmppRosterEntry>& entries)
{
    // Stable, as the bidirectional bubble sort is: equal names keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const XmppRosterEntry& a, const XmppRosterEntry& b) {
        return LowerName(a.name) < LowerName(b.name);
    });
}

// ---- Messages

std::wstring XmppManager::GetTimeText()
{
    const DateTime now = DateTime::Now();
    wchar_t text[16];
    swprintf(text, 16, L"%02d:%02d", now.GetHour(), now.GetMinute());
    return text;
}

void XmppManager::ReceivedMessage(const std::wstring& senderId, const std::wstring& text)
{
    XmppRosterEntry* entry = FindRosterEntryById(senderId);
    if (entry == nullptr)
        return;
    entry->chatLines.push_back(ChatStringPair{1, GetTimeText(), text});
    // The mark lifts the contact to the top of the roster in the sort below.
    entry->unread = 1;
    mUnread = 1;
    // Trimming cuts back to the newest kKeptChatLines at once, so it does not happen again with
    // every message. That number must not exceed kMaxChatLines, or the range would start before
    // the first line.
    if (entry->chatLines.size() > kMaxChatLines)
        entry->chatLines.erase(entry->chatLines.begin(),
                               entry->chatLines.end() - static_cast<std::ptrdiff_t>(kKeptChatLines));
    // Shown before the sort, because afterwards the pointer may lead to another contact.
    if (mMode != nullptr)
        mMode->ShowUserPopup(entry->name, text, entry->picture);
    SortRoster(false);
}

// Reading clears the flag, so there can be only one reader; a second one would miss changes.
bool XmppManager::TakeOwnEntryChanged()
{
    const bool changed = mOwnEntryChanged != 0;
    mOwnEntryChanged = 0;
    return changed;
}

// ---- Search and game tables

void XmppManager::ReceivedSearchFields(const std::vector<int32_t>& numbers, const std::vector<std::wstring>& keys,
                                       const std::vector<std::wstring>& labels)
{
    mSearchPlatforms = numbers;
    mSearchKeys = keys;
    mSearchLabels = labels;
}

void XmppManager::SendSearch(const std::wstring& query, int32_t platformIndex)
{
    // Both lists are checked because they arrive separately and may differ in length. The negative
    // test comes first, since the cast would turn -1 into a very large index.
    if (platformIndex < 0 || static_cast<size_t>(platformIndex) >= mSearchPlatforms.size() ||
        static_cast<size_t>(platformIndex) >= mSearchKeys.size()) {
        LogError("XmppManager::SendSearch: platform index out of bound");
        return;
    }
    Send(XmppMessageParser::BuildSearch(mSearchPlatforms[static_cast<size_t>(platformIndex)],
                                        mSearchKeys[static_cast<size_t>(platformIndex)], query));
}

void XmppManager::SendSearchInGame(const std::wstring& query)
{
    Send(XmppMessageParser::BuildSearch(2, GameId(), query));
}

void XmppManager::ReceivedSearchResult(std::vector<XmppRosterEntry> entries)
{
    SortByName(entries);
    if (mMode == nullptr || !mMode->DeliverSearchResults(entries))
        LogInfoTo(gLogXmpp, "XmppManager::ReceivedSearchResult: no pane to show it, dropped");
}

void XmppManager::ReceivedGameIcons(const std::map<std::string, std::vector<uint8_t>>& icons,
                                    const std::map<std::string, std::wstring>& names)
{
    mIconTable.clear();
    for (const auto& [key, bytes] : icons) {
        // An icon must have exactly 64 x 64 x 4 = 16,384 bytes; one of another size is left out
        // and the others are still taken.
        XmppImgCell cell(XmppImgCell::kIconCellSide, XmppImgCell::kIconCellSide);
        if (UpdateXmppImgSource(cell, bytes))
            mIconTable.emplace(key, cell);
        else
            LogInfoTo(gLogXmpp, "XmppManager::ReceivedGameIcons: icon of %s with %d bytes dropped", key.c_str(),
                      static_cast<int32_t>(bytes.size()));
    }
    mGameNames = names;
    const auto cellsOf = [](int64_t side) {
        return (side / XmppImgCell::kIconCellSide) * (side / XmppImgCell::kIconCellSide);
    };
    // Doubles like the user picture but with 64-pixel cells: five icons need a side of 256, as 128
    // holds only four. Without icons the side stays 1.
    int64_t side = 1;
    while (cellsOf(side) < static_cast<int64_t>(mIconTable.size()) && side * 2 <= kMaxPictureSide)
        side *= 2;
    Ptr<Image> picture = NewPicture(static_cast<int32_t>(side), static_cast<int32_t>(side));
    const int64_t cells = cellsOf(side);
    int32_t index = 0;
    for (auto& [key, cell] : mIconTable) {
        if (index >= cells) {
            // Only past the largest picture: those games show no icon.
            cell.cellIndex = -1;
            continue;
        }
        cell.cellIndex = index++;
        cell.alphaFactor = 1.0f;
        CalculateUVs(cell, picture.Get());
        WriteImgCell(picture.Get(), cell);
    }
    Ptr<SettableImageDefinition> definition(new SettableImageDefinition());
    definition->SetImage(picture.Get());
    // Made at once and not on request, because the icons arrive as one complete set and all their
    // cells are written by now.
    mGameIconTexture = new LTexture(definition.Get());
    mGameIconTexture->SetName("GameIconTex");
    // Icons that arrive after the roster show on its rows at once.
    if (Application* application = GetSystemApplication()) {
        Xmpp::RosterChangedEvent event(false);
        application->HandleEvent(&event);
    }
}

// ---- Registration from the menu

void XmppManager::ReceivedRegUsernameAvailable(int32_t result, const std::wstring& userName)
{
    // The answer can come after the menu state that asked for it is gone.
    if (mRegistrationAnswers == nullptr) {
        LogInfoTo(gLogXmpp, "XmppManager::ReceivedRegUsernameAvailable: no chat-name state waits, answer dropped");
        return;
    }
    mRegistrationAnswers->OnCheckUserNameResult(result, userName);
}

void XmppManager::ReceivedRegSuccess(int32_t result, const std::wstring& userName)
{
    if (mRegistrationAnswers == nullptr) {
        LogInfoTo(gLogXmpp, "XmppManager::ReceivedRegSuccess: no chat-name state waits, answer dropped");
        return;
    }
    mRegistrationAnswers->OnRegisterResult(result, userName);
}

// ---- Group races

void XmppManager::ReceivedGroupRace(bool add, const ChatRecord& record)
{
    auto found = std::find_if(mGroupRaces.begin(), mGroupRaces.end(),
                              [&](const ChatRecord& r) { return r.groupRaceId == record.groupRaceId; });
    // Adding a race already known, or removing an unknown one, changes nothing and shows no popup;
    // the pane is refreshed in either case.
    if (found != mGroupRaces.end() && !add) {
        mGroupRaces.erase(found);
    } else if (add && found == mGroupRaces.end()) {
        mGroupRaces.push_back(record);
        // A negative duration shows as 00:00:00; 5415 seconds show as 01:30:15.
        const int32_t seconds = std::max(record.durationSeconds, 0);
        wchar_t duration[48];
        swprintf(duration, 48, L"%02i:%02i:%02i", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
        const char* picture = record.weather == 2   ? "xmppWeather_ice"
                              : record.weather == 3 ? "xmppWeather_sun"
                              : record.weather == 4 ? "xmppWeather_snow"
                                                    : "";
        if (mMode != nullptr)
            mMode->ShowPopup(GuiTextOrKey("xmpp_popup_grouprace"), record.trackText + L" - " + duration, picture,
                             false);
    }
    if (mMode != nullptr)
        mMode->RefreshGroupRacePane();
}

// ---- Sends

void XmppManager::SendAssociate(const std::wstring& nickname, const std::wstring& game, const std::wstring& edition,
                                const std::wstring& gamePassword, const std::wstring& chatPassword)
{
    // Built twice, once for the link and once for the log with both passwords hidden. A new
    // argument has to go into both.
    Send(XmppMessageParser::BuildAssociate(nickname, game, edition, gamePassword, chatPassword),
         XmppMessageParser::BuildAssociate(nickname, game, edition, kHiddenSecret, kHiddenSecret));
    mLoginState = LOGIN_WAITING;
}

void XmppManager::SendPresence(int32_t presence, const std::wstring& statusText)
{
    Send(XmppMessageParser::BuildSetPresence(presence, statusText));
}

void XmppManager::SendActiveStatus(int32_t status, const std::wstring& text)
{
    Send(XmppMessageParser::BuildSetActiveStatus(status, text));
}

void XmppManager::SendChatMessage(const std::wstring& recipientId, const std::wstring& text)
{
    // Only sends the text; nothing is added to the contact's chatLines here.
    Send(XmppMessageParser::BuildSendMessage(recipientId, text));
}

// These requests leave the roster untouched; it changes when the chat program reports the result
// through the Received methods.
void XmppManager::SendAdd(const std::wstring& contact) { Send(XmppMessageParser::BuildAdd(contact)); }
void XmppManager::SendRemove(const std::wstring& contactId) { Send(XmppMessageParser::BuildRemove(contactId)); }
void XmppManager::SendDecline(const std::wstring& contactId) { Send(XmppMessageParser::BuildDecline(contactId)); }
void XmppManager::SendApprove(const std::wstring& contactId) { Send(XmppMessageParser::BuildApprove(contactId)); }
void XmppManager::SendCancel(const std::wstring& contactId) { Send(XmppMessageParser::BuildCancel(contactId)); }

void XmppManager::SendLoginUser(const std::wstring& userName, const std::wstring& password)
{
    Send(XmppMessageParser::BuildLoginUser(userName, password),
         XmppMessageParser::BuildLoginUser(userName, kHiddenSecret));
}

void XmppManager::SendLogoutUser() { Send(XmppMessageParser::BuildLogoutUser()); }

void XmppManager::SendRegCheckUserName(const std::wstring& userName)
{
    Send(XmppMessageParser::BuildRegCheckUserName(userName));
}

void XmppManager::SendRegRegister(const std::wstring& userName, const std::wstring& password,
                                  const std::wstring& third, int32_t flag1, int32_t flag2,
                                  const std::wstring& language)
{
    Send(XmppMessageParser::BuildRegRegister(userName, password, third, flag1, flag2, language),
         XmppMessageParser::BuildRegRegister(userName, kHiddenSecret, third, flag1, flag2, language));
}

// ---- Settings

void XmppManager::SetShowPopups(bool flag)
{
    // Takes effect at once and is written to the profile, from which the constructor reads it.
    // Without a profile it holds only as long as this manager.
    mShowPopups = flag ? 1 : 0;
    if (Profile* profile = ActiveProfile())
        profile->SetShowPopups(flag);
}

void XmppManager::SetShowDuringRace(bool flag)
{
    mShowDuringRace = flag ? 1 : 0;
    if (Profile* profile = ActiveProfile())
        profile->SetShowDuringRace(flag);
    // Switching it on brings back the button of an overlay that is hidden at that moment.
    // Switching it off hides nothing here; that happens when a race next starts.
    if (flag && mMode != nullptr && mMode->IsHiddenActive())
        mMode->ShowButton();
}

void XmppManager::SetShowStatusChange(bool flag)
{
    mShowStatusChange = flag ? 1 : 0;
    if (Profile* profile = ActiveProfile())
        profile->SetShowStatusChange(flag);
}

} // namespace Ro3
