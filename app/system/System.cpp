/*
 * Holds the state and subsystems that the platform variants share. Initialize registers the one
 * current system and takes over its start-up parts; the setters add further subsystems, which the
 * destructor deletes in a fixed order. A run loop calls PauseStep on each pass, and there other
 * threads can hold or single-step the game through mPauseState, guarded by mPauseLock. Input
 * queries go through the key-state table and give neutral values while there is none.
 */
#include "app/system/System.h"

#include "app/application/Application.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/InputManagerAccess.h"
#include "app/application/KeyStateAccess.h"
#include "app/application/NetworkAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/application/SoundRendererAccess.h"
#include "app/modes/Event.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/InstallationId.h"
#include "app/system/KeyNames.h"
#include "app/system/ScriptInterfaceHost.h"
#include "app/tasks/TaskManager.h"
#include "app/text/StringTable.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"

#include <cstdarg>
#include <cstdio>
#include <cwctype>

namespace Ro3 {

namespace {

System* gSystem = nullptr;

constexpr int32_t kShutdownMessageBytes = 2048;

} // namespace

System* GetSystem()
{
    return gSystem;
}

void SetSystem(System* system)
{
    gSystem = system;
}

System::System()
    : mApplication(nullptr), mHardwareInfo(nullptr), mTaskManager(nullptr), mGuiSystem(nullptr),
      mStringTable(nullptr), mNetwork(nullptr), mServices(nullptr), mProtocol(nullptr), mSoundRenderer(nullptr),
      mInputManager(nullptr), mPauseState(PAUSE_RUNNING), mPauseLock(CreateLock()), mKeyStateTable(nullptr),
      mCursorShown(true), mSharedFlag(false), mFrameTimer(std::make_unique<Timer>()), mNextTimerSlot(0)
{
}

// Takes ownership and deletes the former timer. Null is ignored, so there is a timer at all times.
void System::SetFrameTimer(Timer* timer)
{
    if (timer != nullptr)
        mFrameTimer.reset(timer);
}

System::~System()
{
    // Only the system that was initialised owns the script interfaces.
    const bool initialised = gSystem == this;
    // Cleared before the subsystems go, so code in their destructors gets null from GetSystem
    // instead of a half-destroyed system.
    if (initialised)
        gSystem = nullptr;
    delete mKeyStateTable;
    mKeyStateTable = nullptr;
    delete mGuiSystem;
    mGuiSystem = nullptr;
    delete mSoundRenderer;
    mSoundRenderer = nullptr;
    DeleteTaskManager();
    delete mStringTable;
    mStringTable = nullptr;
    delete mNetwork;
    mNetwork = nullptr;
    delete mProtocol;
    mProtocol = nullptr;
    // The interfaces go after the subsystems above. A system that never became the current one
    // leaves them alone, as they belong to another.
    ScriptInterfaceHost* scripts = GetScriptInterfaceHost();
    if (initialised && scripts != nullptr)
        scripts->DestroyScriptInterfaces();
    if (mPauseLock != nullptr)
        DestroyLock(mPauseLock);
    mFileAccess = nullptr;
}

// Gives false when a system is already registered or when the installation id is missing or
// malformed. The script interfaces are set up last, so they are reached only with a valid id.
bool System::Initialize(FileIO* fileAccess, CommandLineOptions* options, StringTable* stringTable,
                        Watchdog* services, Application* application)
{
    if (gSystem != nullptr) {
        LogError("Error: System already initialized, only one System allowed");
        return false;
    }
    mApplication = application;
    mFileAccess = fileAccess;
    mStringTable = stringTable;
    mServices = services;
    // Registered before the options are checked, so a refused start still leaves this system
    // current until its destructor clears the pointer.
    gSystem = this;

    if (fileAccess != nullptr) {
        Array<String> fontFolders;
        GetFontFolders(fontFolders);
        for (int32_t i = 0; i < fontFolders.GetQuantity(); ++i)
            fileAccess->AddSearchPath(fontFolders[i], false, false);
    }

    String installation;
    if (options == nullptr || options->GetString("installation", installation) == 0) {
        LogError("Error: Parameter '%s' missing", "installation");
        return false;
    }
    // Anything but the two forms of 16 bytes is refused: a malformed id would
    // otherwise reach the server as zeros or as garbage.
    String normalized;
    // Both forms end up as base64, so mInstallationId has one spelling whichever was given.
    if (!InstallationId::Normalize(installation, normalized)) {
        LogError("Error: installationid '%s' invalid (expected 32 hexadecimal digits or their 24-character "
                 "base64 form)",
                 installation.GetText());
        return false;
    }
    if (InstallationId::IsHexForm(installation))
        LogInfo("converting installationid: %s", normalized.GetText());
    mInstallationId = normalized;

    String game;
    // The options cannot be null here, since the installation check has already returned in that
    // case. A missing game name is no error and leaves mGameName as it was.
    if (options->GetString("game", game) != 0) {
        mGameName = game;
        LogInfo("game = %s", mGameName.GetText());
    }
    if (ScriptInterfaceHost* scripts = GetScriptInterfaceHost())
        scripts->InitializeScriptInterfaces();
    return true;
}

void System::SetPaused(bool paused)
{
    EnterLock(mPauseLock);
    mPauseState = paused ? PAUSE_PAUSED : PAUSE_RUNNING;
    LeaveLock(mPauseLock);
}

// Lets one more pass run and then stops. From PAUSE_PAUSED this is a single step; from
// PAUSE_RUNNING it is a pause after the next pass. While a step is requested or running the call
// changes nothing, so requests do not add up.
void System::RequestPause()
{
    EnterLock(mPauseLock);
    if (mPauseState == PAUSE_RUNNING || mPauseState == PAUSE_PAUSED)
        mPauseState = PAUSE_STEP_REQUESTED;
    LeaveLock(mPauseLock);
}

int32_t System::GetPauseState()
{
    EnterLock(mPauseLock);
    const int32_t state = mPauseState;
    LeaveLock(mPauseLock);
    return state;
}

// Returns at once while running, otherwise holds the calling thread until another thread changes
// the state. A single step goes STEP_REQUESTED, STEP_RUNNING and return; the next call turns
// STEP_RUNNING into PAUSED and waits. The script interfaces are unlocked for the whole wait and
// locked again before the game goes on.
void System::PauseStep()
{
    ScriptInterfaceHost* scripts = GetScriptInterfaceHost();
    if (scripts != nullptr)
        scripts->UnlockScriptInterfaces();
    for (;;) {
        // A break inside the switch leaves only the switch, so the flag carries the decision past
        // LeaveLock.
        bool done = false;
        EnterLock(mPauseLock);
        switch (mPauseState.load()) {
        case PAUSE_RUNNING:
            done = true;
            break;
        case PAUSE_STEP_REQUESTED:
            // The requested pass runs; the next pause step stops again.
            mPauseState = PAUSE_STEP_RUNNING;
            done = true;
            break;
        // The stepped pass is over. The loop goes round again and waits in PAUSE_PAUSED, which the
        // default case covers.
        case PAUSE_STEP_RUNNING:
            mPauseState = PAUSE_PAUSED;
            break;
        default:
            break;
        }
        LeaveLock(mPauseLock);
        if (done)
            break;
        // Gives up the time slice with the lock released, so SetPaused and RequestPause can get
        // in.
        Sleep(0);
    }
    if (scripts != nullptr)
        scripts->LockScriptInterfaces();
}

void System::SetExitUrl(const char* url)
{
    mExitUrl = url != nullptr ? url : "";
}

void System::SetExitProcess(const char* commandLine)
{
    mExitProcess = commandLine != nullptr ? commandLine : "";
}

// The code holds the device in bits 8 to 15 and the key in bits 0 to 7: 0x0123 asks for key 0x23
// on device 1.
bool System::IsKeyDown(int32_t code)
{
    return GetKeyState((code >> 8) & 0xFF, code & 0xFF) != 0.0f;
}

float System::GetKeyState(int32_t device, int32_t key)
{
    if (mKeyStateTable == nullptr)
        return 0.0f;
    // The table is asked for the state at the application's time; without an application that time
    // is 0.
    const double time = mApplication != nullptr ? mApplication->GetTime() : 0.0;
    return mKeyStateTable->GetKeyState(device, key, time);
}

const char* System::GetInputName()
{
    return mInputManager != nullptr ? mInputManager->GetName() : nullptr;
}

void System::GetMousePosition(float& x, float& y)
{
    // Set first, so the caller has defined values even without a table.
    x = 0.0f;
    y = 0.0f;
    if (mKeyStateTable != nullptr)
        mKeyStateTable->GetMousePosition(x, y);
}

void System::GetMouseMovement(float& dx, float& dy)
{
    dx = 0.0f;
    dy = 0.0f;
    if (mKeyStateTable != nullptr)
        mKeyStateTable->TakeMouseMovement(dx, dy);
}

void System::ShowCursor(bool shown)
{
    mCursorShown = shown;
}

bool System::IsCursorShown()
{
    return mCursorShown;
}

void System::SetSharedFlag(bool flag)
{
    mSharedFlag = flag;
}

bool System::GetSharedFlag()
{
    return mSharedFlag;
}

void System::GetFontFolders(Array<String>& /*out*/)
{
}

// Handled at once on the calling thread; nothing is queued here.
void System::PostEvent(Event* event)
{
    if (mApplication != nullptr)
        mApplication->HandleEvent(event);
}

void System::SyncInputClock()
{
}

// The settings win over the description: colour and depth format, full screen, refresh rate and
// size are overwritten, and the other fields stay as passed in.
void System::SetDisplayMode(const DisplaySettings& settings, const FrameBufferDescription& description)
{
    mDisplaySettings = settings;
    mFrameBuffer = description;
    // A depth of -1 is treated like one above 16, so 32 and -1 give formats 0 and 3, while 16
    // gives 1 and 1.
    if (settings.bitsPerPixel == -1 || settings.bitsPerPixel > 16) {
        mFrameBuffer.colorFormat = 0;
        mFrameBuffer.depthFormat = 3;
    } else {
        mFrameBuffer.colorFormat = 1;
        mFrameBuffer.depthFormat = 1;
    }
    mFrameBuffer.fullScreen = settings.fullScreen ? 1 : 0;
    mFrameBuffer.refreshRate = settings.refreshRate;
    mFrameBuffer.width = settings.width;
    mFrameBuffer.height = settings.height;
    // A ratio of 0 asks for it to be derived from the size: 1024x768 gives about 1.333. With a
    // height of 0 it stays 0, which avoids the division.
    if (mDisplaySettings.screenRatio == 0.0f && settings.height != 0)
        mDisplaySettings.screenRatio = static_cast<float>(settings.width) / static_cast<float>(settings.height);
    LogInfo("Setting display mode %dx%d, %dbpp, %dHz, fullscreen=%d, screenratio=%f", mDisplaySettings.width,
            mDisplaySettings.height, mDisplaySettings.bitsPerPixel, mDisplaySettings.refreshRate,
            mDisplaySettings.fullScreen ? 1 : 0, static_cast<double>(mDisplaySettings.screenRatio));
    // Comes last, so the camera is set up with the new mode already stored.
    if (mGuiSystem != nullptr)
        mGuiSystem->SetupCamera();
}

void System::GetDisplayMode(DisplaySettings& settings, FrameBufferDescription& description)
{
    settings = mDisplaySettings;
    description = mFrameBuffer;
}

void System::Shutdown(int32_t errorCode, const char* format, ...)
{
    char message[kShutdownMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    // Cuts the text to the buffer, at most 2047 bytes and the closing zero.
    vsnprintf(message, sizeof(message), format != nullptr ? format : "", arguments);
    va_end(arguments);
    if (errorCode != 0) {
        LogError("System::Shutdown() Error %d: %s", errorCode, message);
        // Kept only for a real error; a shutdown with code 0 leaves an earlier error text and code
        // in place.
        mErrorText = message;
        mShutdownCode = errorCode;
    } else {
        LogInfo("System::Shutdown() %s", message);
    }
    Quit();
}

// Tries the printable character, then the function keys, then a named key, and falls back to "#"
// and the scan code. An unprintable character or a key without a name also ends there, so the
// result is never empty on those paths.
std::wstring System::GetKeyDisplayName(int32_t scanCode)
{
    const int32_t key = ScanCodeToKey(scanCode);
    if (key == kKeyCharacter) {
        const wchar_t character = ScanCodeToChar(scanCode);
        if (character >= 0x20 && std::iswprint(static_cast<wint_t>(character)))
            return std::wstring(1, character);
    } else if (key >= kKeyFirstFunction && key <= kKeyLastFunction) {
        // Function key codes start at 0, so code 4 is shown as F5.
        return L"F" + std::to_wstring(key + 1);
    } else if (const char* name = FindKeyName(key)) {
        // The name is looked up as, for example, "key_space"; without a string table that key
        // itself is shown.
        const String textKey = String("key_") + name;
        std::wstring text;
        if (mStringTable != nullptr)
            mStringTable->GetString(text, textKey);
        else
            Latin1ToWide(text, textKey.GetText());
        return text;
    }
    return L"#" + std::to_wstring(scanCode);
}

bool System::IsShiftDown()
{
    // Device 0 is asked for either shift key, after the engine's key code is translated into the
    // device's own.
    return GetKeyState(0, KeyToDeviceKey(0, kKeyShiftRight)) != 0.0f ||
           GetKeyState(0, KeyToDeviceKey(0, kKeyShiftLeft)) != 0.0f;
}

bool System::IsControlDown()
{
    return GetKeyState(0, KeyToDeviceKey(0, kKeyControlRight)) != 0.0f ||
           GetKeyState(0, KeyToDeviceKey(0, kKeyControlLeft)) != 0.0f;
}

// The old table is deleted before the new one is made, so nothing may hold on to it across this
// call. Without an application there is no table afterwards.
void System::ReloadStringTable()
{
    delete mStringTable;
    mStringTable = nullptr;
    if (mApplication != nullptr)
        mStringTable = mApplication->CreateStringTable(mFileAccess.Get(), GetOptions());
}

Object* System::CreateProtocolRequest()
{
    return mProtocol != nullptr ? mProtocol->CreateRequest() : nullptr;
}

// Takes ownership, as the setters below do: the former object is deleted, null just removes it,
// and passing the present one again must not delete it.
void System::SetKeyStateTable(KeyStateAccess* table)
{
    if (mKeyStateTable != table)
        delete mKeyStateTable;
    mKeyStateTable = table;
}

void System::SetTaskManager(TaskManager* taskManager)
{
    if (mTaskManager != taskManager)
        DeleteTaskManager();
    mTaskManager = taskManager;
}

void System::DeleteTaskManager()
{
    // The task manager's destructor stops its worker and waits for it.
    delete mTaskManager;
    // Cleared so that a second call, such as the one in the destructor, deletes nothing twice.
    mTaskManager = nullptr;
}

void System::SetGuiSystem(GuiSystemAccess* guiSystem)
{
    if (mGuiSystem != guiSystem)
        delete mGuiSystem;
    mGuiSystem = guiSystem;
}

void System::SetNetwork(NetworkAccess* network)
{
    if (mNetwork != network)
        delete mNetwork;
    mNetwork = network;
}

void System::SetProtocol(ProtocolAccess* protocol)
{
    if (mProtocol != protocol)
        delete mProtocol;
    mProtocol = protocol;
}

// The pointer is exchanged only after the old renderer's destructor has finished, so that
// destructor still sees the old value in mSoundRenderer.
void System::SetSoundRenderer(SoundRendererAccess* soundRenderer)
{
    if (mSoundRenderer != soundRenderer)
        delete mSoundRenderer;
    mSoundRenderer = soundRenderer;
}

} // namespace Ro3
