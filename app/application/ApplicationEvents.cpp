// The application's event entry with its developer and hidden keys, token
// replacement, statistics sending, the console display and text encryption.
#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/CommandBatchAccess.h"
#include "app/application/ConsoleCycling.h"
#include "app/application/EventTypes.h"
#include "app/application/GuiDialogAccess.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/MenuModeAccess.h"
#include "app/application/MergeXmlNodes.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/application/TextEncryptionKey.h"
#include "app/config/XmlDocumentLoader.h"
#include "app/console/ConsolePage.h"
#include "app/console/PropertyContainer.h"
#include "app/modes/Mode.h"
#include "app/system/KeyNames.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"
#include "core/objects/Object.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "render/Renderer.h"

#include <cstring>
#include <tinyxml.h>

namespace Ro3 {

namespace {

// ToggleObjectSnapshot appends "_objects.txt" to this, giving "AppCheckPoint_objects.txt".
const char* gObjectDumpBaseName = "AppCheckPoint";

// Compared with a difference of GetTime values, so it counts application time, not wall-clock
// time.
constexpr double kStatisticsInterval = 3600.0;
constexpr int32_t kKeyboard = 0;

// Function keys by their engine codes (F1 is 0).
constexpr int32_t kKeyF2 = 1;
constexpr int32_t kKeyF3 = 2;
constexpr int32_t kKeyF4 = 3;
constexpr int32_t kKeyF6 = 5;
constexpr int32_t kKeyF7 = 6;
constexpr int32_t kKeyF8 = 7;
constexpr int32_t kKeyF9 = 8;
constexpr int32_t kKeyF11 = 10;

} // namespace

// The three push events named here are shown by the menu mode first, whether or not that mode is
// open, and then go to the modes like other events. The result is that of DispatchEvent, so
// showing one in the menu does not by itself count as handling it. Other events pass the key
// handling first and reach the modes unless a developer key used them up.
bool Application::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    MenuModeAccess* menu = dynamic_cast<MenuModeAccess*>(mMenuMode);
    if (IsOfTypeName(event, "PushEvents.PushEventAccountBalance")) {
        if (menu != nullptr)
            menu->ShowAccountBalance(event);
        return DispatchEvent(event);
    }
    if (IsOfTypeName(event, "PushEvents.PushEventTournamentInfo")) {
        if (menu != nullptr)
            menu->ShowTournamentInfo(event);
        return DispatchEvent(event);
    }
    if (IsOfTypeName(event, "PushEvents.PushEventMatchMakingInfo")) {
        if (menu != nullptr)
            menu->ShowMatchMakingInfo(event);
        return DispatchEvent(event);
    }
    bool handled = false;
    if (HandleKeyEvent(event, handled))
        return handled;
    return DispatchEvent(event);
}

// The return value says whether dispatching must stop, and handled is then what HandleEvent
// reports. On false, handled is ignored and the event goes on to the open modes. Without a key
// event reader, or when the reader rejects the event, no key logic runs.
bool Application::HandleKeyEvent(Event* event, bool& handled)
{
    const ServiceFactories& factories = GetServiceFactories();
    KeyEventFields fields;
    if (!factories.keyEventReader || !factories.keyEventReader(*event, fields))
        return false;
    System* system = GetSystem();
    const bool shiftDown = system != nullptr && system->IsShiftDown();

    // The hidden sequence is followed outside developer mode too and never uses up the key, so the
    // modes still receive each character. One wrong character sends the position back to the
    // start. Tracking stops once the TV mode is on, which also keeps the position inside the
    // sequence.
    if (!mTvMode && fields.state == 0 && !shiftDown) {
        const int32_t length = static_cast<int32_t>(std::strlen(kHiddenSequence));
        if (fields.value == static_cast<wchar_t>(kHiddenSequence[mHiddenKeyPos])) {
            if (++mHiddenKeyPos >= length) {
                mTvMode = true;
                mHiddenKeyPos = 0;
            }
        } else {
            mHiddenKeyPos = 0;
        }
    }

    if (!mDeveloper || fields.state != 0 || fields.device != kKeyboard)
        return false;
    // The shift combinations act and still return false, so the modes see these keys as well.
    // Returning here also keeps shifted keys away from the console paging and the plain developer
    // keys below.
    if (shiftDown) {
        Renderer* renderer = GetRenderer();
        if (fields.key == kKeyEnd && renderer != nullptr)
            renderer->DumpDebugOutput();
        else if (fields.key == kKeyInsert && mAdManager != nullptr)
            mAdManager->DebugAction();
        else if (fields.key == kKeyDelete && renderer != nullptr)
            renderer->ReleaseHardwareResources();
        return false;
    }
    // Page-up is polled as a held key instead of being read from the event, so another key pressed
    // while it is down also moves to the next console page. Page-up's own event then continues to
    // the object snapshot toggle.
    if (system != nullptr && system->GetKeyState(kKeyboard, system->KeyToDeviceKey(kKeyboard, kKeyPageUp)) != 0.0f)
        CycleConsolePage();
    bool done = false;
    HandleDeveloperKey(fields.key, handled, done);
    return done;
}

// Both flags start as true, and a case that returns keeps the key from the modes. A case that
// breaks reaches the end, where both are cleared and the key travels on. F4 does this on purpose
// of its break: it turns the advertisement display on and the modes still get the key.
void Application::HandleDeveloperKey(int32_t key, bool& handled, bool& done)
{
    System* system = GetSystem();
    GuiSystemAccess* guiSystem = system != nullptr ? system->GetGuiSystem() : nullptr;
    done = true;
    handled = true;
    switch (key) {
    case kKeyF2:
        if (guiSystem != nullptr)
            guiSystem->SetDrawingOff(!guiSystem->GetDrawingOff());
        return;
    case kKeyF3:
        if (guiSystem != nullptr)
            guiSystem->SetDeveloperFlag(!guiSystem->GetDeveloperFlag());
        return;
    case kKeyF4:
        if (mAdManager != nullptr)
            mAdManager->SetDebugDisplay(true);
        break;
    case kKeyF6:
        // The factor accumulates: two presses from 1.0 give 0.25, and one F8 after that gives 0.5.
        mTimeScale *= 0.5;
        return;
    case kKeyF7:
        mTimeScale = 1.0;
        return;
    case kKeyF8:
        mTimeScale *= 2.0;
        return;
    case kKeyF9:
        ReloadGui();
        return;
    case kKeyF11:
        if (GetServiceFactories().screenshot)
            GetServiceFactories().screenshot();
        return;
    case kKeyPageUp:
        ToggleObjectSnapshot();
        return;
    default:
        break;
    }
    done = false;
    handled = false;
}

// The merge must come before LoadXml, because the GUI system is handed a single root that has to
// contain the chat's elements too. A missing chat document is only logged, and the main GUI is
// loaded without it. String table and application configuration are reloaded even when the GUI
// document fails, in which case mGuiDocument stays null.
void Application::ReloadGui()
{
    System* system = GetSystem();
    GuiSystemAccess* guiSystem = system != nullptr ? system->GetGuiSystem() : nullptr;
    FileIO* fileAccess = SystemFileAccess();
    delete mGuiDocument;
    mGuiDocument = LoadXmlDocument(GetGuiFileName(), fileAccess, this);
    if (mGuiDocument == nullptr) {
        LogError("could not load gui xml");
    } else {
        TiXmlDocument* chatGui = LoadXmlDocument(kChatGuiFile, fileAccess, this);
        if (chatGui != nullptr) {
            AppendRootChildren(mGuiDocument->RootElement(), chatGui->RootElement());
            delete chatGui;
        } else {
            LogError("could not load xmppgui.xml");
        }
        if (guiSystem != nullptr) {
            guiSystem->LoadXml(mGuiDocument->RootElement());
            // A non-null GUI system implies a non-null platform system, so no further check is
            // needed. Holding control during the reload leaves the debug frames hidden.
            guiSystem->SetDebugFramesVisible(!system->IsControlDown());
        }
    }
    if (system != nullptr)
        system->ReloadStringTable();
    ReloadAppConfig();
}

// The first call marks the objects in use; the second writes those created since then to the file
// and clears the flag, so a third call starts a new snapshot.
void Application::ToggleObjectSnapshot()
{
    if (!mObjectSnapshotOn) {
        Object::SnapshotInUse();
        mObjectSnapshotOn = true;
        return;
    }
    const std::string fileName = std::string(gObjectDumpBaseName) + "_objects.txt";
    Object::PrintNewObjects(fileName.c_str(), "objects created since the snapshot");
    mObjectSnapshotOn = false;
}

bool Application::DispatchEvent(Event* event)
{
    RttiObject* target = event->GetTargetMode();
    // A targeted event goes to its mode alone and counts as handled whatever that mode returns.
    // The target is compared by address with the open modes before use, so an event for a mode
    // that has since closed is logged and dropped, not offered to others.
    if (target != nullptr) {
        for (int32_t i = 0; i < mOpenModes.GetQuantity(); ++i) {
            if (static_cast<RttiObject*>(mOpenModes[i]) == target) {
                mOpenModes[i]->HandleEvent(event);
                return true;
            }
        }
        LogWarning("received networkevent for inactive mode");
        return true;
    }
    // The topmost mode is asked first. The index is a member because ReplaceTokensWide reads it to
    // find the mode at work. It stays on the mode that took the event and ends at -1 when none
    // did.
    for (mDispatchIndex = mOpenModes.GetQuantity() - 1; mDispatchIndex >= 0; --mDispatchIndex) {
        // A mode may close modes while it handles the event.
        if (mDispatchIndex >= mOpenModes.GetQuantity())
            continue;
        if (mOpenModes[mDispatchIndex]->HandleEvent(event))
            return true;
    }
    return false;
}

void Application::ReplaceTokensWide(std::wstring& text)
{
    // The range check is needed because modes may have closed since the index was set. Without a
    // valid index the modes replace their tokens in turn, from the top down.
    if (mDispatchIndex >= 0 && mDispatchIndex < mOpenModes.GetQuantity() && mOpenModes[mDispatchIndex] != nullptr) {
        mOpenModes[mDispatchIndex]->ReplaceTokens(text);
    } else {
        for (int32_t i = mOpenModes.GetQuantity() - 1; i >= 0; --i)
            mOpenModes[i]->ReplaceTokens(text);
    }
    if (text.find(L'[') == std::wstring::npos || mProperties == nullptr)
        return;
    String key;
    String value;
    // A property "edition" replaces "[edition]". Modes run before this, so their tokens take
    // precedence over properties of the same name.
    for (bool more = mProperties->GetFirst(key, value); more; more = mProperties->GetNext(key, value))
        WideReplaceAllLatin1(text, "[" + key + "]", value);
}

void Application::ReplaceTokens(String& text)
{
    std::wstring wide = WideFromLatin1(text);
    ReplaceTokensWide(wide);
    String narrow;
    if (!WideToAsciiString(narrow, wide))
        LogErrorW(L"ReplaceTokens: Could not convert to ASCII, %ls", wide.c_str());
    text = narrow;
}

void Application::ReplaceTokenFromStrings(std::wstring& text, const std::wstring& token, const String& key)
{
    // An empty token would be found at position 0 of any text, so it is refused first. A missing
    // table or key leaves the token standing in the text.
    if (token.empty() || text.find(token) == std::wstring::npos)
        return;
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    std::wstring replacement;
    if (table == nullptr || !table->GetString(replacement, key))
        return;
    WideReplaceAll(text, token, replacement);
}

void Application::ReplaceTokenByKey(std::wstring& text, const std::wstring& token, const String& prefix,
                                    const String& suffix)
{
    if (token.empty() || text.find(token) == std::wstring::npos)
        return;
    // Prefix "track" and suffix "5" look up the key "track_5".
    ReplaceTokenFromStrings(text, token, prefix + "_" + suffix);
}

int32_t Application::SendStatistics(CommandBatchAccess* batch, ProfileAccess* profile, bool force)
{
    // A batch that already carries either command is left alone, which prevents duplicates when
    // several callers fill the same batch.
    if (batch == nullptr || batch->HasCommand("stats_player") || batch->HasCommand("stats_omra")) {
        LogInfoTo(gLogSendstatistics, "Don't re-append statistics.");
        return 0;
    }
    const double since = GetTime() - mLastStatisticsTime;
    // With the last time at 1000, a call at 4000 is refused unless forced, while one at 4600
    // passes because the comparison is strict. This method does not move the last time forward;
    // ResetStatisticsTime does.
    if (since < kStatisticsInterval && !force) {
        LogInfoTo(gLogSendstatistics, "Don't send statistics: last=%f diff=%f", mLastStatisticsTime, since);
        return 0;
    }
    const String edition = mProperties != nullptr ? mProperties->GetString("edition") : String();
    int32_t appended = 0;
    if (profile != nullptr) {
        String playerStatistics;
        profile->WritePlayerStatistics(playerStatistics);
        if (!playerStatistics.IsEmpty()) {
            System* system = GetSystem();
            batch->AddStatsPlayer(playerStatistics, edition,
                                  system != nullptr ? system->GetInstallationId() : String());
            LogInfoTo(gLogSendstatistics, "Send playerstats");
            ++appended;
        }
    }
    if (mAdManager != nullptr) {
        String adStatistics;
        mAdManager->GetNetworkData(adStatistics, force);
        if (!adStatistics.IsEmpty()) {
            batch->AddStatsOmra(adStatistics, edition);
            LogInfoTo(gLogSendstatistics, "Send omra adstats");
            ++appended;
        }
    }
    if (appended == 0)
        LogInfoTo(gLogSendstatistics, "No statistics to send.");
    else
        LogInfoTo(gLogSendstatistics, "Send statistics: last=%f diff=%f", mLastStatisticsTime, since);
    return appended;
}

void Application::Console()
{
    ConsolePage* page = GetCurrentConsolePage();
    Mode* top = mOpenModes.GetQuantity() > 0 ? mOpenModes[mOpenModes.GetQuantity() - 1] : nullptr;
    GuiStackAccess* stack = top != nullptr ? dynamic_cast<GuiStackAccess*>(top->GetGuiStack()) : nullptr;
    // The pointer is dropped even when no stack is available to close the dialog, so the next page
    // opens a new one.
    if (page == nullptr) {
        if (mConsoleDialog != nullptr && stack != nullptr)
            stack->CloseDialog(mConsoleDialog);
        mConsoleDialog = nullptr;
        return;
    }
    if (mConsoleDialog == nullptr) {
        if (stack == nullptr)
            return;
        mConsoleDialog = stack->OpenDialog("console");
        if (mConsoleDialog == nullptr)
            return;
    }
    mConsoleDialog->SetElementText("title", WideFromLatin1(page->GetName()));
    std::wstring message;
    const char* text = page->GetText();
    const int32_t width = page->GetWidth();
    // The page text is a grid of fixed-width rows without separators: at width 80, row 2 starts at
    // offset 160. A null text gives an empty message.
    for (int32_t row = 0; text != nullptr && row < page->GetHeight(); ++row) {
        message += WideFromLatin1(String(width, text + row * width));
        message += L"<br/>";
    }
    mConsoleDialog->SetElementText("message", message);
}

String Application::EncryptText(const std::wstring& text)
{
    std::string utf8;
    WideToUtf8(utf8, text);
    const TextEncryptionKey::Key key = TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Array<uint8_t> cipher;
    // The length passed is in UTF-8 bytes, not characters: "é" counts as two. The initial vector
    // has eight bytes because that is the Triple-DES block size. A nonzero result means failure
    // and returns an empty string, never the clear text.
    if (TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(utf8.data()),
                            static_cast<int32_t>(utf8.size()), cipher) != 0) {
        LogError("Application::EncryptText: the text could not be encrypted");
        return String();
    }
    return Base64EncodeArray(cipher);
}

String Application::EncodePassword(const std::wstring& password) { return EncryptText(password); }

} // namespace Ro3
