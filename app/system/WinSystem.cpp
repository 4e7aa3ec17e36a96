/*
 * Drives the game window, the frame loop, key translation, child processes and threads through SDL
 * and POSIX calls. RunLoop takes one message at a time from PeekMessage, which serves the posted
 * queue before the window's events, and hands it to DispatchMessage, which turns keys into
 * application events; a pass without a message runs a frame. Initialize comes before CreateWindow,
 * because the window title is loaded there. The posted queue has a lock so that other threads can
 * post to it, while the window, input and thread list have none here.
 */
#include "app/system/WinSystem.h"

#include "app/application/InputManagerAccess.h"
#include "app/application/KeyStateAccess.h"
#include "app/application/Application.h"
#include "app/modes/Event.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/ContinueGameWindow.h"
#include "app/system/KeyNames.h"
#include "app/system/PlatformFactories.h"
#include "app/text/StringTable.h"
#include "app/watchdog/Watchdog.h"
#include "core/codecs/GatherClockEntropy.h"
#include "core/objects/Ptr.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/window/KeyMap.h"
#include "platform/process/ProcessCommandLine.h"
#include "platform/window/SdlDisplayModes.h"
#include "platform/window/SdlMessageBox.h"
#include "platform/window/SdlWindow.h"
#include "platform/process/UrlOpener.h"
#include "platform/process/UserFolders.h"
#include "render/opengl/WinOpenGLRenderer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that started programs inherit this process's environment.
extern char** environ;

namespace Ro3 {

namespace {
// One name is shared by the whole process: Initialize overwrites it, and references handed out
// earlier by GetWindowClassName see the new text.
std::wstring& WindowClassName()
{
    static std::wstring name = L"MorvelundGame";
    return name;
}

// Splits a command line into arguments: blanks separate them, double quotes
// group blanks into one argument, a backslash before a quote keeps the quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument at all: a "" b yields three arguments, while
    // several blanks in a row yield nothing between them.
    bool any = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // Only a backslash directly before a quote is special; others, as in C:\games, are kept as
        // they stand.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            any = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no blank after it to end it. An unclosed quote also ends here, taking
    // in the rest of the line.
    if (any)
        arguments.push_back(current);
    return arguments;
}
} // namespace

WinSystem::WinSystem()
    : mInstance(nullptr)
    , mOptions(nullptr)
    , mWindow(nullptr)
    , mQuitPosted(false)
    , mMinimized(false)
    , mModeSource(nullptr)
{
}

WinSystem::~WinSystem()
{
    // The input manager was created from the window pointer, so it goes before the window does.
    DeleteInputManager();
    // A system ended while minimised still shows the continue-game window,
    // whose button would have nothing left to restore.
    delete ContinueGameWindow::GetCurrent();
    delete mWindow;
    mWindow = nullptr;
    // Destroying a std::thread that is still joinable ends the whole program, so threads not yet
    // joined are detached. After WaitForThreads the list is empty and this does nothing.
    for (std::thread& thread : mThreads) {
        if (thread.joinable())
            thread.detach();
    }
}

const std::wstring& WinSystem::GetWindowClassName()
{
    return WindowClassName();
}

bool WinSystem::Initialize(FileIO* fileAccess, CommandLineOptions* options, StringTable* stringTable,
                           Watchdog* services, Application* application, void* instance)
{
    // The base comes first; if it fails, the title, class name, instance and options keep their
    // former values.
    if (!System::Initialize(fileAccess, options, stringTable, services, application)) {
        LogError("WinSystem::Initialize: Parent::Initialize failed");
        return false;
    }
    mWindowTitle.clear();
    if (stringTable != nullptr)
        stringTable->GetString(mWindowTitle, "windowtitle");
    String edition;
    if (options != nullptr)
        options->GetString("edition", edition);
    // Game "Abc" with edition "Demo" gives "MorvelundGame-Abc-Demo". Without options the edition
    // is empty and the name ends in "-".
    WindowClassName() = L"MorvelundGame-" + WideFromLatin1(GetGameName()) + L"-" + WideFromLatin1(edition);
    mInstance = instance;
    mOptions = options;
    return true;
}

bool WinSystem::CreateWindow()
{
    DestroyWindow();
    DisplaySettings settings = GetDisplaySettings();
    // The fallback applies to width and height separately, so a width of 800 with no height gives
    // 800 by 480.
    const int32_t width = settings.width > 0 ? settings.width : 640;
    const int32_t height = settings.height > 0 ? settings.height : 480;
    mWindow = new SdlWindow();
    // The OpenGL context's frame buffer is chosen before the window exists.
    DisplaySettings chosen;
    FrameBufferDescription description;
    GetDisplayMode(chosen, description);
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    // A full-screen window gets an empty title, and variants that do not draw with OpenGL pass no
    // attributes.
    if (!mWindow->Create(Utf8FromWide(settings.fullScreen ? std::wstring() : mWindowTitle), width, height,
                         settings.fullScreen, WantsOpenGl() ? &attributes : nullptr)) {
        delete mWindow;
        mWindow = nullptr;
    }
    // This runs even when the window could not be created; the input factory is then called with a
    // null window.
    CreateInputManager();
    if (mWindow != nullptr)
        LogInfo("WinSystem::CreateWindow: creating window successfully finished");
    else
        LogError("WinSystem::CreateWindow: creating window failed");
    return mWindow != nullptr;
}

void WinSystem::ReportInsufficientConfiguration(const String& report)
{
    // Without a string table this stays empty, and the box shows two line feeds followed by the
    // report.
    std::wstring message;
    if (GetStringTable() != nullptr)
        GetStringTable()->GetString(message, "systeminsufficient");
    LogError("CheckConfiguration failed, %s", report.GetText());
    const std::string text = Utf8FromWide(message + L"\n\n" + WideFromLatin1(report));
    SdlMessageBox::Show(nullptr, Utf8FromWide(GetWindowTitle()), text, SdlMessageBox::Warning, {"OK"}, 0, 0);
    if (mWindow != nullptr)
        mWindow->Minimize();
}

void WinSystem::DestroyWindow()
{
    delete mWindow;
    mWindow = nullptr;
}

void WinSystem::PostMessage(const WindowMessage& message)
{
    // The lock covers both the queue and the change of the quit flag. The flag is atomic as well
    // because IsQuitPosted reads it without the lock.
    std::lock_guard<std::mutex> guard(mMessagesLock);
    mMessages.push_back(message);
    if (message.kind == WindowMessage::Quit)
        mQuitPosted = true;
}

bool WinSystem::PeekMessage(WindowMessage& message)
{
    {
        // The lock is released before SDL is polled, so posting threads do not wait for event
        // handling. Posted messages come first: a Quit call is taken ahead of keys still waiting
        // in the window.
        std::lock_guard<std::mutex> guard(mMessagesLock);
        if (!mMessages.empty()) {
            message = mMessages.front();
            mMessages.pop_front();
            if (message.kind == WindowMessage::Quit)
                mQuitPosted = false;
            return true;
        }
    }
    if (mWindow == nullptr)
        return false;
    SdlWindowEvent event;
    // Events with no matching message are dropped and the next one is polled, so false means the
    // window had nothing useful left, not merely that one event was skipped.
    while (mWindow->PollEvent(event)) {
        // Clears fields that the caller or a skipped event may have left behind.
        message = WindowMessage();
        switch (event.kind) {
        case SdlWindowEvent::Quit:
            message.kind = WindowMessage::Quit;
            return true;
        case SdlWindowEvent::KeyDown:
        case SdlWindowEvent::KeyUp:
            message.kind = event.kind == SdlWindowEvent::KeyDown ? WindowMessage::KeyDown : WindowMessage::KeyUp;
            message.virtualKey = SdlScancodeToVirtualKey(event.scancode);
            // Zero means the key has no virtual-key code; continue resumes the polling loop, not
            // the switch.
            if (message.virtualKey == 0)
                continue;
            return true;
        case SdlWindowEvent::Text:
            message.kind = WindowMessage::Character;
            message.character = event.character;
            return true;
        case SdlWindowEvent::Minimized:
            message.kind = WindowMessage::Minimize;
            return true;
        case SdlWindowEvent::Restored:
            message.kind = WindowMessage::Restore;
            return true;
        case SdlWindowEvent::Close:
            message.kind = WindowMessage::Close;
            return true;
        default:
            continue;
        }
    }
    return false;
}

bool WinSystem::DispatchMessage(const WindowMessage& message)
{
    switch (message.kind) {
    // The only false answer, and the one that makes RunLoop stop.
    case WindowMessage::Quit:
        return false;
    case WindowMessage::Close:
        // Closing the window destroys it, and a destroyed window posts the quit message.
        Quit();
        return true;
    case WindowMessage::KeyDown:
    case WindowMessage::KeyUp: {
        const bool pressed = message.kind == WindowMessage::KeyDown;
        const wchar_t character = VirtualKeyToChar(message.virtualKey);
        const int32_t key = TranslateVirtualKey(message.virtualKey);
        // A printable character's press comes with its character message.
        if (CharToKey(character) == kKeyCharacter && character != 0 && pressed)
            return true;
        // Releases have no character message, so they are posted from here with the unshifted
        // character. Shift and A can thus give a press with 'A' and a release with 'a'; the two
        // should not be matched by character alone.
        PostKeyEvent(character, key, pressed);
        return true;
    }
    case WindowMessage::Character:
        // Characters that have a key code of their own were already posted by their key-down
        // message, so posting them here would double the press.
        if (CharToKey(message.character) == kKeyCharacter)
            PostKeyEvent(message.character, kKeyCharacter, true);
        return true;
    case WindowMessage::Minimize:
    case WindowMessage::Restore:
        return true;
    }
    return true;
}

void WinSystem::PostKeyEvent(wchar_t character, int32_t key, bool pressed)
{
    PlatformFactories& factories = GetPlatformFactories();
    // Without a registered event factory, key input is dropped silently.
    if (!factories.keyEvent)
        return;
    KeyEventFields fields;
    fields.device = 0;
    fields.key = key;
    fields.value = character;
    // Note the direction: 0 is pressed and 1 is released.
    fields.state = pressed ? 0 : 1;
    Ptr<Event> event(factories.keyEvent(fields));
    if (event.Get() != nullptr)
        PostEvent(event.Get());
}

void WinSystem::RunLoop()
{
    const int32_t slot = TakeTimerSlot();
    // This first reading is discarded; later readings from the same slot are the frame times given
    // to the application.
    GetFrameTimer().GetElapsed(slot);
    SyncInputClock();
    LogDebug("starting runloop");
    for (;;) {
        // Runs in every pass, including those that only handle a message.
        PauseStep();
        WindowMessage message;
        if (PeekMessage(message)) {
            if (!DispatchMessage(message))
                break;
            // Going straight to the next pass empties the queue before a frame runs, so a steady
            // stream of messages holds frames back.
            continue;
        }
        if (GetServices() != nullptr)
            GetServices()->Poll();
        const double frameTime = GetFrameTimer().GetElapsed(slot);
        if (GetApplication() != nullptr)
            GetApplication()->Update(frameTime);
        if (KeyStateAccess* table = GetKeyStateTable()) {
            table->DispatchMouseEvents();
            // The time is read after the application's update, so key events are applied up to the
            // new time rather than that of the previous frame.
            table->ApplyEventsUntil(GetApplication() != nullptr ? GetApplication()->GetTime() : 0.0);
        }
        if (InputManagerAccess* input = GetInputManager())
            input->Update();
    }
}

void WinSystem::GetCommandLine(String& out)
{
    out = ProcessCommandLine::Get().c_str();
}

void WinSystem::GatherEntropy(Array<uint8_t>& buffer)
{
    GatherClockEntropy(buffer);
}

bool WinSystem::CreateThread(ThreadFunction function, void* argument)
{
    // Starting a thread or growing the list can throw; callers get false instead of an exception.
    try {
        mThreads.emplace_back(function, argument);
    } catch (...) {
        LogError("Error: could not create thread");
        return false;
    }
    return true;
}

void WinSystem::LowerThreadPriorities(int32_t /*unused*/)
{
    for (std::thread& thread : mThreads) {
        // SCHED_IDLE demands a static priority of 0, hence the zeroed parameters. Only threads
        // started before this call are affected, and a refused change is ignored.
        sched_param parameters = {};
        pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &parameters);
    }
}

void WinSystem::Sleep(int32_t milliseconds)
{
    // Negative durations count as zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

void WinSystem::WaitForThreads()
{
    if (mThreads.empty())
        return;
    LogDebug("WinSystem: Waiting for thread termination");
    // Blocks until each thread has returned. A thread from this list must not call it, since it
    // would be joining itself.
    for (std::thread& thread : mThreads) {
        if (thread.joinable())
            thread.join();
    }
    LogDebug("WinSystem: All threads terminated");
    mThreads.clear();
}

void WinSystem::Quit()
{
    // Only queues the message; the loop ends once PeekMessage hands it out. Messages posted
    // earlier are still handled first.
    WindowMessage quit;
    quit.kind = WindowMessage::Quit;
    PostMessage(quit);
}

bool WinSystem::StartProcess(const String& commandLine, int32_t* processId)
{
    std::vector<std::string> arguments = SplitCommandLine(commandLine.GetText());
    pid_t child = 0;
    // Reported when the command line holds no argument, in which case nothing is spawned.
    int result = ENOENT;
    if (!arguments.empty()) {
        std::vector<char*> argv;
        // The loop takes references because argv points into these strings, which must stay
        // unchanged until the spawn call returns.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The program is searched for in PATH and no shell is involved, so wildcards and
        // redirections reach it as plain text. The error number is the return value, not errno.
        result = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    }
    if (result != 0) {
        LogErrorW(L"Execute() failed, could not create process (%lu): %ls", static_cast<unsigned long>(result),
                  WideFromLatin1(commandLine).c_str());
        return false;
    }
    if (processId != nullptr)
        *processId = static_cast<int32_t>(child);
    return true;
}

bool WinSystem::KillProcess(int32_t processId)
{
    // Signal 0 sends nothing and only tests whether the process can be signalled. Ids of zero and
    // below are refused first because kill would take them as groups of processes.
    if (processId <= 0 || kill(processId, 0) != 0) {
        LogErrorW(L"Kill() failed, could not open process (%lu)", static_cast<unsigned long>(errno));
        return false;
    }
    if (kill(processId, SIGKILL) != 0) {
        LogErrorW(L"Kill() failed, could not terminate process (%lu)", static_cast<unsigned long>(errno));
        return false;
    }
    int status = 0;
    // Waits for the killed child to end and releases its process entry. The result is ignored, so
    // killing a process that is not a child also returns true.
    waitpid(processId, &status, 0);
    return true;
}

bool WinSystem::WaitForProcess(int32_t processId, int32_t timeoutMilliseconds, int32_t& exitCode)
{
    if (processId <= 0 || kill(processId, 0) != 0) {
        LogErrorW(L"WaitForProcess() failed, could not open process (%lu)", static_cast<unsigned long>(errno));
        return false;
    }
    // Counts the sleeps, not measured time. With a timeout of 1500 the child is checked at 0, 1000
    // and 2000, and the call gives up at 2000; a timeout of 0 still sleeps once. A negative
    // timeout waits without limit.
    int32_t waited = 0;
    for (;;) {
        int status = 0;
        // WNOHANG makes this return 0 while the child runs. It works only for children of this
        // process; for others it fails and the function returns false.
        const pid_t result = waitpid(processId, &status, WNOHANG);
        if (result < 0) {
            LogErrorW(L"WaitForProcess() failed, could not obtain exit code (%lu)", static_cast<unsigned long>(errno));
            return false;
        }
        if (result == processId) {
            // A child ended by a signal has no exit status, so it is reported as 128 plus the
            // signal, as shells do: SIGKILL, signal 9, gives 137.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (timeoutMilliseconds >= 0 && timeoutMilliseconds < waited) {
            LogInfoW(L"WaitForProcess() failed, timeout occurred");
            return false;
        }
        Sleep(1000);
        waited += 1000;
    }
}

void WinSystem::MessageBox(const String& caption, const String& text)
{
    SdlMessageBox::Show(mWindow != nullptr ? mWindow->GetHandle() : nullptr, Utf8FromWide(WideFromLatin1(caption)),
                        Utf8FromWide(WideFromLatin1(text)), SdlMessageBox::Warning, {"OK"}, 0, 0);
}

void WinSystem::OpenUrl(const String& url, bool /*withoutActivation*/)
{
    LogInfoW(L"open url: %ls", WideFromLatin1(url).c_str());
    UrlOpener::Open(url.GetText());
}

int32_t WinSystem::ScanCodeToKey(int32_t scanCode)
{
    return TranslateKeyCode(scanCode, KEY_COLUMN_SCAN_CODE, KEY_COLUMN_KEY, kKeyCharacter);
}

wchar_t WinSystem::ScanCodeToChar(int32_t scanCode)
{
    // Goes by way of SDL's scancode and the virtual key, so the result is the unshifted US
    // character, or 0 for a key without one.
    return VirtualKeyToChar(SdlScancodeToVirtualKey(ScanCodeToSdlScancode(scanCode)));
}

int32_t WinSystem::CharToKey(wchar_t character)
{
    return TranslateKeyCode(static_cast<int32_t>(character), KEY_COLUMN_CHARACTER, KEY_COLUMN_KEY, kKeyCharacter);
}

int32_t WinSystem::KeyToDeviceKey(int32_t deviceKind, int32_t key)
{
    // Kind 1 numbers its keys from zero: keys 19 to 23 become 0 to 4, so 21 gives 2, and other
    // keys give -1. The remaining kinds use scan codes.
    if (deviceKind == 1)
        return key >= 19 && key <= 23 ? key - 19 : -1;
    return TranslateKeyCode(key, KEY_COLUMN_KEY, KEY_COLUMN_SCAN_CODE, 0);
}

int32_t WinSystem::CharToScanCode(wchar_t character)
{
    // Virtual-key codes of letters equal the upper-case characters, so 'q' has to become 'Q'
    // before the lookup.
    if (character >= L'a' && character <= L'z')
        character = static_cast<wchar_t>(character - L'a' + L'A');
    const bool letter = character >= L'A' && character <= L'Z';
    const bool digit = character >= L'0' && character <= L'9';
    // Other characters do not match their virtual keys: '.' has the value 0x2E, which as a virtual
    // key is Delete. They are turned away here instead of finding a wrong key.
    if (!letter && !digit)
        return 0;
    return TranslateKeyCode(static_cast<int32_t>(character), KEY_COLUMN_VIRTUAL_KEY, KEY_COLUMN_SCAN_CODE, 0);
}

int32_t WinSystem::TranslateVirtualKey(int32_t virtualKey)
{
    return TranslateKeyCode(virtualKey, KEY_COLUMN_VIRTUAL_KEY, KEY_COLUMN_KEY, kKeyCharacter);
}

wchar_t WinSystem::VirtualKeyToChar(int32_t virtualKey)
{
    // The layout's own characters arrive as text; a key message knows only the
    // unshifted character of the US layout, as the key's name needs it.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<wchar_t>(virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<wchar_t>(virtualKey);
    struct Punctuation {
        int32_t virtualKey;
        wchar_t character;
    };
    // Keypad operators share characters with the main keys, for example 0x6D and 0xBD both give
    // '-', so a character does not lead back to one virtual key.
    static const Punctuation punctuation[] = {
        {0x20, L' '}, {0x0D, L'\r'}, {0x09, L'\t'}, {0x08, L'\b'}, {0x1B, 0x1B}, {0xBD, L'-'}, {0xBB, L'='},
        {0xDB, L'['}, {0xDD, L']'},  {0xBA, L';'},  {0xDE, L'\''}, {0xC0, L'`'}, {0xDC, L'\\'}, {0xBC, L','},
        {0xBE, L'.'}, {0xBF, L'/'},  {0x6A, L'*'},  {0x6B, L'+'},  {0x6D, L'-'}, {0x6F, L'/'},  {0x6E, L'.'},
    };
    for (const Punctuation& entry : punctuation) {
        if (entry.virtualKey == virtualKey)
            return entry.character;
    }
    // Keypad digits are consecutive: 0x65 minus 0x60 is 5, giving '5'.
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return static_cast<wchar_t>(L'0' + (virtualKey - 0x60));
    // Zero means no character; DispatchMessage checks for it before treating a press as printable.
    return 0;
}

void WinSystem::CreateInputManager()
{
    LogInfo("WinSystem: Creating DirectInput source");
    // Removes the previous manager first, so repeated CreateWindow calls do not leave one behind.
    DeleteInputManager();
    PlatformFactories& factories = GetPlatformFactories();
    // Without a factory the manager is null. A key state table is still created from it when that
    // factory exists.
    InputManagerAccess* input = factories.inputManager ? factories.inputManager(mWindow) : nullptr;
    SetInputManager(input);
    if (factories.keyStateTable)
        SetKeyStateTable(factories.keyStateTable(input));
}

void WinSystem::DeleteInputManager()
{
    InputManagerAccess* input = GetInputManager();
    // The pointer is cleared before the deletion, so GetInputManager does not return an object
    // that is being destroyed.
    SetInputManager(nullptr);
    delete input;
}

void WinSystem::CenterCursor()
{
    if (mWindow != nullptr)
        mWindow->CenterCursor();
}

void WinSystem::ShowCursor(bool shown)
{
    // In developer mode, and in a window outside TV mode, the request is dropped entirely: the
    // base is not told either, so its cursor state stays as it was.
    if (Application::IsDeveloperMode())
        return;
    if (!GetDisplaySettings().fullScreen && !Application::IsTvMode())
        return;
    System::ShowCursor(shown);
    if (mWindow != nullptr)
        mWindow->SetCursorVisible(shown);
}

void WinSystem::GetDesktopFolder(String& out)
{
    out = UserFolders::GetDesktop().c_str();
}

void WinSystem::GetDateText(String& out)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    // UTC, not local time. The fields have no leading zeros, and tm counts years from 1900 and
    // months from 0, so a tm_year of 100 with tm_mon 0 prints as 2000-1.
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%d-%d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min);
    out = text;
}

void WinSystem::GetFontFolders(Array<String>& out)
{
    for (const std::string& folder : UserFolders::GetFontFolders())
        out.Append(String(folder.c_str()));
}

void WinSystem::SyncInputClock()
{
    if (InputManagerAccess* input = GetInputManager())
        input->SyncClock();
}

void WinSystem::SetDisplayMode(const DisplaySettings& settings, const FrameBufferDescription& description)
{
    // Works on a copy, leaving the caller's settings untouched. A ratio of exactly 0 means not
    // set; one given by the caller is kept.
    DisplaySettings chosen = settings;
    if (chosen.fullScreen && chosen.screenRatio == 0.0f) {
        ScreenMode desktop;
        bool known = false;
        if (mModeSource != nullptr) {
            known = mModeSource->GetDesktopMode(desktop);
        } else {
            SdlDisplayModes display;
            known = display.GetDesktopMode(desktop);
        }
        // A 1920 by 1080 desktop gives about 1.78. If the mode is unknown or empty the ratio stays
        // 0, which GetAspectCorrection answers with 1.
        if (known && desktop.width > 0 && desktop.height > 0)
            chosen.screenRatio = static_cast<float>(desktop.width) / static_cast<float>(desktop.height);
    }
    System::SetDisplayMode(chosen, description);
}

int32_t WinSystem::GetWidth()
{
    return GetDisplaySettings().width;
}

int32_t WinSystem::GetHeight()
{
    return GetDisplaySettings().height;
}

float WinSystem::GetScreenRatio()
{
    return GetDisplaySettings().screenRatio;
}

float WinSystem::GetAspectCorrection()
{
    const float ratio = GetScreenRatio();
    const int32_t height = GetHeight();
    if (ratio == 0.0f || height == 0)
        return 1.0f;
    // The mode's shape divided by the screen's: 1280 by 1024 is 1.25, and on a 1.78 screen this
    // gives about 0.70. A result of 1 means square pixels.
    return (static_cast<float>(GetWidth()) / static_cast<float>(height)) / ratio;
}

void WinSystem::SetMinimized(bool minimized)
{
    // Without a window nothing changes, and IsMinimized keeps its former answer.
    if (mWindow == nullptr)
        return;
    if (minimized)
        mWindow->Minimize();
    else
        mWindow->Restore();
    mMinimized = minimized;
    if (minimized) {
        // Minimising twice must not open a second window. The new one is not stored here; it is
        // found again through GetCurrent, both when restoring and in the destructor.
        if (ContinueGameWindow::GetCurrent() == nullptr) {
            ContinueGameWindow* continueWindow = new ContinueGameWindow(mContinuePicture, mOptions);
            continueWindow->Show(mInstance);
        }
    } else if (ContinueGameWindow* continueWindow = ContinueGameWindow::GetCurrent()) {
        continueWindow->Close();
        delete continueWindow;
    }
}

} // namespace Ro3
