/*
 * Shows the updater's progress in an SDL window, normally created, drawn and served by a thread of
 * its own. Setters store the new state and call RequestDraw, which raises mChanges; the window's
 * loop calls Draw while mDrawn differs from it. mStateLock guards the texts and the wish to be
 * visible, mDrawLock the window and its surfaces; Draw takes mDrawLock first and mStateLock inside
 * it, so code holding mStateLock must not ask for mDrawLock. If the thread cannot create the
 * window, Init tries on the calling thread; if there is no display, the base class's console
 * behaviour takes over.
 */
#include "updater/WinUpdaterWindow.h"

#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/text/TextConversion.h"
#include "platform/window/SdlMessageBox.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterApplication.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Ro3 {

namespace {
// A picture strip is 384 x 60 pixels; a larger file is no strip of ours.
constexpr int32_t kMaxPictureBytes = 16 << 20;

const SDL_Color kTextColour = {0, 0, 0, 255};
const SDL_Color kBackground = {240, 240, 240, 255};
const SDL_Color kBarFill = {109, 109, 109, 255};

// The colour is mapped to the surface's own pixel format, so the constants hold for whatever
// format the window has.
void Fill(SDL_Surface* surface, const SDL_Rect& rect, SDL_Color colour)
{
    SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, colour.r, colour.g, colour.b));
}

void Sleep100() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
} // namespace

// mThreadFinished starts as true because no thread runs before Init, and the wake event is the
// value that SDL_RegisterEvents gives for "none".
WinUpdaterWindow::WinUpdaterWindow(UpdaterApplication* owner, void* instance)
    : UpdaterWindow(owner), mInstance(instance), mMessageLanguageId(0), mSdlWindow(nullptr), mStrip(nullptr),
      mBar{}, mButton{}, mStatusBox{}, mInfoBox{}, mThreadFinished(true), mWindowReady(false), mThreaded(true),
      mThreadFailed(false), mConsole(false), mVideoStarted(false), mWantVisible(false), mShown(false), mChanges(0),
      mDrawn(0), mWakeEvent(static_cast<Uint32>(-1))
{
}

WinUpdaterWindow::~WinUpdaterWindow()
{
    if (mInitialised && !mQuit)
        Close();
    // A std::thread that is still joinable when destroyed terminates the program.
    if (mThread.joinable())
        mThread.join();
    DestroySdlWindow();
}

// An empty language is replaced by "de" in the caller's string too. Case is ignored, so "EN" gives
// 0x09; an unlisted code gives 0 and stays as it is.
uint16_t WinUpdaterWindow::LanguageId(String& language)
{
    if (language.IsEmpty()) {
        language = "de";
        return 0x07;
    }
    struct Entry {
        const char* code;
        uint16_t id;
    };
    static const Entry entries[] = {{"de", 0x07}, {"en", 0x09}, {"fr", 0x0C}, {"es", 0x0A},
                                    {"it", 0x10}, {"no", 0x14}, {"rm", 0x200}};
    for (const Entry& entry : entries)
        if (strcasecmp(language.GetText(), entry.code) == 0)
            return entry.id;
    return 0;
}

void WinUpdaterWindow::ComputePosition(int32_t workWidth, int32_t workHeight, int32_t& x, int32_t& y)
{
    // An area more than twice as wide as high is taken as two screens side by side, and the window
    // is centred on the left half: 3840 x 1080 is halved to 1920, so x is (1920 - 384) / 2 = 768.
    if (2 * workHeight < workWidth)
        workWidth /= 2;
    x = (workWidth - kWidth) / 2;
    y = (workHeight - kHeight) / 2;
}

bool WinUpdaterWindow::Init(int32_t instanceFlag, const String& commandLine, Watchdog* services,
                            const String& language, const String& appTitle, void* patchUpdater, bool showButton,
                            bool confirmSkip)
{
    if (mInitialised)
        return true;
    // The base call sets mInitialised, language and title; the title must be there before
    // CreateSdlWindow uses it.
    UpdaterWindow::Init(instanceFlag, commandLine, services, language, appTitle, patchUpdater, showButton,
                        confirmSkip);
    mMessageLanguageId = LanguageId(mLanguage);
    UpdaterApplication* application = mOwner;
    const String game = application != nullptr ? application->GetGame() : String();
    const String edition = application != nullptr ? application->GetEdition() : String();
    mClassName = ToWide(("Updater-" + game + "-" + edition).GetText());

    if (mThreaded) {
        mClassName += L"-T";
        // Cleared before the thread starts, so that a thread which ends quickly cannot have its
        // own true overwritten.
        mThreadFinished = false;
        mThread = std::thread(&WinUpdaterWindow::ThreadMain, this);
        // Waits until the thread has reported one of the two outcomes, so that the window exists,
        // or is known to have failed, when Init returns.
        while (!mWindowReady && !mThreadFailed)
            Sleep100();
        mWindowReady = false;
        if (mThreadFailed) {
            UpdaterLog("Window Thread failed to start.");
            mThread.join();
        }
        // Still set only if the thread succeeded. Otherwise mConsole tells the two failures apart:
        // no display ends in the console, a failed window creation is tried again below without a
        // thread.
        if (mThreaded)
            return true;
    }
    if (mConsole)
        return true;
    if (!StartVideo()) {
        mConsole = true;
        return true;
    }
    mVideoStarted = true;
    if (!CreateSdlWindow()) {
        UpdaterLog("Error on create window.");
        return false;
    }
    return true;
}

void WinUpdaterWindow::ThreadMain()
{
    if (!StartVideo()) {
        // No display at all: the console window's behaviour is all there is.
        mConsole = true;
        mThreaded = false;
        mThreadFailed = true;
        mThreadFinished = true;
        return;
    }
    mVideoStarted = true;
    if (!CreateSdlWindow()) {
        DestroySdlWindow();
        // Gives back this thread's video start, since Init starts video again for its own attempt.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        mVideoStarted = false;
        mThreaded = false;
        mThreadFailed = true;
        mThreadFinished = true;
        return;
    }
    mWindowReady = true;
    while (!mQuit) {
        SDL_Event event;
        bool open = true;
        // Waits at most 100 ms, so a change of mQuit or mChanges is noticed even if no wake event
        // arrives. Waiting events are handled first and then drawn once, which joins several
        // changes into one drawing.
        if (SDL_WaitEventTimeout(&event, 100) != 0) {
            open = HandleEvent(event);
            while (open && SDL_PollEvent(&event) != 0)
                open = HandleEvent(event);
        }
        // Closing the window ends the thread but leaves mQuit alone, so Update goes on returning
        // true.
        if (!open)
            break;
        if (mChanges != mDrawn)
            Draw();
    }
    // The window goes before the video system it belongs to, and mThreadFinished comes last
    // because Close takes it as the sign that all this is done.
    DestroySdlWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    mVideoStarted = false;
    mThreadFinished = true;
}

bool WinUpdaterWindow::StartVideo()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        UpdaterLog(String("WinUpdaterWindow::StartVideo: no display: ") + SDL_GetError());
        return false;
    }
    // SDL falls back to drivers that show nothing when no display answers; a
    // window nobody sees is worse than the console, unless they were asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
    // With SDL_VIDEODRIVER set to "dummy" the dummy driver is kept; with the variable unset the
    // same driver is refused and the video start undone.
    if (invisible && (wanted == nullptr || strcasecmp(wanted, driver) != 0)) {
        UpdaterLog(String("WinUpdaterWindow::StartVideo: no display, only the ") + driver + " driver");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

void WinUpdaterWindow::LoadPicture()
{
    if (!IsScramblingOn()) {
        // A picture that cannot be loaded leaves mStrip null, and the window is then made without
        // the strip.
        mStrip = SDL_LoadBMP("updater.bmp");
        return;
    }
    const int32_t size = GetFileSize("updater.bmp");
    uint8_t* bytes = nullptr;
    int32_t read = 0;
    // The size is checked before loading, so a huge file is never read into memory.
    if (size > 0 && size <= kMaxPictureBytes && LoadFile("updater.bmp", bytes, read) && read > 0) {
        UpdaterLog("descrambling updater.bmp");
        // Works on the bytes in place; SDL then reads the result through a temporary file, and
        // updater.bmp itself stays unchanged.
        ScrambleFileData("updater.bmp", bytes, read);
        if (FILE* file = std::fopen("tmp.bmp", "wb")) {
            std::fwrite(bytes, 1, static_cast<size_t>(read), file);
            std::fclose(file);
        }
    }
    delete[] bytes;
    // Without a readable picture whatever "tmp.bmp" holds is still tried.
    mStrip = SDL_LoadBMP("tmp.bmp");
}

bool WinUpdaterWindow::CreateSdlWindow()
{
    LoadPicture();
    const int32_t strip = mStrip != nullptr ? kStripHeight : 0;
    int32_t x = SDL_WINDOWPOS_UNDEFINED;
    int32_t y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Rect work{};
    if (SdlMessageBox::GetUsableDisplayBounds(work))
        ComputePosition(work.w, work.h, x, y);
    // Created hidden; Draw shows it once SetVisible has asked for that.
    mSdlWindow = SDL_CreateWindow(Utf8FromWide(mTitle).c_str(), x, y, kWidth, kHeight + strip, SDL_WINDOW_HIDDEN);
    if (mSdlWindow == nullptr) {
        UpdaterLogWide(L"CreateWindow failed! " + mClassName + L": " + ToWide(SDL_GetError()));
        return false;
    }
    std::string error;
    // A missing font is only logged, and the window is still created.
    if (!mText.Open(SdlTextRenderer::kDefaultFontPath, kFontSize, error))
        UpdaterLog(String("WinUpdaterWindow::CreateSdlWindow: ") + error.c_str());
    int width = 0;
    int height = 0;
    // The real size is asked for, since the window system may not grant the requested one.
    SDL_GetWindowSize(mSdlWindow, &width, &height);
    // All boxes lie below the strip. top + area equals the window height, so the info text and the
    // button start 40 pixels above the lower edge, and the status box ends where the bar begins.
    // At a width of 384 the info box covers x 10 to 187 and the button 234 to 374.
    const int32_t top = 10 + strip;
    const int32_t area = height - 10 - strip;
    mStatusBox = {10, top + 10, width - 20, area / 2 - 30};
    mBar = {10, top + area / 2 - 20, width - 20, 17};
    mInfoBox = {10, top + area - 40, (width - 10) / 2 - 10, 30};
    mButton = {width - 150, top + area - 40, 140, 26};
    // Registered once per window object. If SDL has no number left the value stays "none", and the
    // loops find changes without being woken.
    if (mWakeEvent == static_cast<Uint32>(-1))
        mWakeEvent = SDL_RegisterEvents(1);
    Draw();
    return true;
}

// The lock keeps CopyDrawing on another thread from using a surface while it is freed. The
// pointers are cleared, so the destructor's second call finds nothing to free.
void WinUpdaterWindow::DestroySdlWindow()
{
    std::lock_guard<std::mutex> hold(mDrawLock);
    if (mSdlWindow != nullptr)
        SDL_DestroyWindow(mSdlWindow);
    mSdlWindow = nullptr;
    if (mStrip != nullptr)
        SDL_FreeSurface(mStrip);
    mStrip = nullptr;
    mText.Close();
}

SDL_Rect WinUpdaterWindow::GetBarInside() const { return {mBar.x + 2, mBar.y + 2, mBar.w - 4, mBar.h - 4}; }

void WinUpdaterWindow::Draw()
{
    std::lock_guard<std::mutex> hold(mDrawLock);
    // Read before the state is copied: a change that comes in during the drawing leaves mChanges
    // ahead of mDrawn and causes another drawing.
    const uint32_t changes = mChanges;
    if (mSdlWindow == nullptr)
        return;
    std::wstring status;
    std::wstring info;
    std::wstring button;
    bool visible = false;
    {
        // Copies are taken so that the setters wait only for this block and not for the whole
        // drawing.
        std::lock_guard<std::mutex> state(mStateLock);
        status = mStatusText;
        info = mInfoText;
        button = mButtonText;
        visible = mWantVisible;
    }
    // Showing and hiding happen here so that SDL is called by the thread that serves the window,
    // not by the caller of SetVisible.
    if (visible != mShown) {
        if (visible)
            SDL_ShowWindow(mSdlWindow);
        else
            SDL_HideWindow(mSdlWindow);
        mShown = visible;
    }
    // Asked for at each drawing, because SDL makes an earlier surface invalid when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(mSdlWindow);
    if (surface == nullptr)
        return;
    Fill(surface, {0, 0, surface->w, surface->h}, kBackground);
    if (mStrip != nullptr) {
        SDL_Rect source = {0, 0, kWidth, kStripHeight};
        SDL_Rect target = {0, 0, kWidth, kStripHeight};
        SDL_BlitSurface(mStrip, &source, surface, &target);
    }
    mText.Draw(surface, mStatusBox, Utf8FromWide(status), kTextColour);

    // A sunken edge two pixels wide, then the fill from the inside's left.
    Fill(surface, {mBar.x, mBar.y, mBar.w, 1}, {160, 160, 160, 255});
    Fill(surface, {mBar.x, mBar.y, 1, mBar.h}, {160, 160, 160, 255});
    Fill(surface, {mBar.x, mBar.y + mBar.h - 1, mBar.w, 1}, {255, 255, 255, 255});
    Fill(surface, {mBar.x + mBar.w - 1, mBar.y, 1, mBar.h}, {255, 255, 255, 255});
    Fill(surface, {mBar.x + 1, mBar.y + 1, mBar.w - 2, 1}, {105, 105, 105, 255});
    Fill(surface, {mBar.x + 1, mBar.y + 1, 1, mBar.h - 2}, {105, 105, 105, 255});
    Fill(surface, {mBar.x + 1, mBar.y + mBar.h - 2, mBar.w - 2, 1}, {227, 227, 227, 255});
    Fill(surface, {mBar.x + mBar.w - 2, mBar.y + 1, 1, mBar.h - 2}, {227, 227, 227, 255});
    const SDL_Rect inside = GetBarInside();
    // With the bar at x 10 and 364 wide, the inside starts at 12 and is 360 wide; a progress of
    // 0.5 puts the edge at 12 + 180 = 192.
    const int32_t edge = inside.x + static_cast<int32_t>(GetProgress() * static_cast<float>(inside.w));
    if (edge > inside.x)
        Fill(surface, {inside.x, inside.y, edge - inside.x, inside.h}, kBarFill);

    mText.Draw(surface, mInfoBox, Utf8FromWide(info), kTextColour);
    if (mShowButton) {
        Fill(surface, mButton, {112, 112, 112, 255});
        Fill(surface, {mButton.x + 1, mButton.y + 1, mButton.w - 2, mButton.h - 2}, {225, 225, 225, 255});
        // Centres one text line in the button's height: 26 pixels and a line of 16 leave 5 above
        // it.
        SDL_Rect caption = {mButton.x + 2, mButton.y + (mButton.h - mText.GetLineHeight()) / 2, mButton.w - 4,
                            mText.GetLineHeight()};
        mText.Draw(surface, caption, Utf8FromWide(button), kTextColour, true);
    }
    SDL_UpdateWindowSurface(mSdlWindow);
    // Stored only after a complete drawing; the early returns above leave it behind, so the loop
    // tries again.
    mDrawn = changes;
}

// False means that the window is to be closed. The wake event falls into the default case: its
// only purpose is to end the wait.
bool WinUpdaterWindow::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            return false;
        // Only counts a change; the loop that called this draws afterwards.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            ++mChanges;
        return true;
    case SDL_MOUSEBUTTONUP: {
        const SDL_Point point = {event.button.x, event.button.y};
        // The question that OnButton may ask runs on the thread that handles events, so the window
        // is not redrawn until it is answered.
        if (event.button.button == SDL_BUTTON_LEFT && mShowButton && SDL_PointInRect(&point, &mButton))
            OnButton();
        return true;
    }
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            OnButton();
        return true;
    default:
        return true;
    }
}

void WinUpdaterWindow::RequestDraw()
{
    // Raised before the event is pushed, so the woken thread already sees that a drawing is due.
    // No lock is taken here, which lets the setters call this while they hold mStateLock.
    ++mChanges;
    if (mVideoStarted && mWakeEvent != static_cast<Uint32>(-1)) {
        SDL_Event wake{};
        wake.type = mWakeEvent;
        SDL_PushEvent(&wake);
    }
}

void WinUpdaterWindow::Close()
{
    if (mConsole) {
        UpdaterWindow::Close();
        return;
    }
    mQuit = true;
    RequestDraw();
    if (mThread.joinable()) {
        // Logs for up to 50 x 100 ms = 5 s while the thread ends; the join then waits without a
        // limit. A thread cannot join itself, so Close must not be called on the window's thread.
        for (int step = 0; step < 50 && !mThreadFinished; ++step) {
            UpdaterLog("waiting ...");
            Sleep100();
        }
        mThread.join();
    } else if (mSdlWindow != nullptr) {
        DestroySdlWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        mVideoStarted = false;
    }
}

bool WinUpdaterWindow::Update()
{
    // The console has no events, and a threaded window handles them in ThreadMain.
    if (mConsole || mThreaded)
        return !mQuit;
    if (mQuit)
        return false;
    SDL_Event event;
    // One event is handled per call, and drawing waits until the queue is empty, so the
    // application must keep calling Update.
    if (SDL_PollEvent(&event) == 0) {
        if (mChanges != mDrawn)
            Draw();
        return true;
    }
    if (!HandleEvent(event)) {
        UpdaterLog("Exit Programm");
        mExitCode = 0;
        // Without a thread, closing the window sets mQuit through Close, and later calls return
        // false too.
        Close();
        return false;
    }
    Sleep100();
    return true;
}

void WinUpdaterWindow::SetStatusText(const std::wstring& text)
{
    if (mConsole) {
        UpdaterWindow::SetStatusText(text);
        return;
    }
    // Held through RequestDraw without a deadlock, since that takes neither lock.
    std::lock_guard<std::mutex> hold(mStateLock);
    mStatusText = text;
    RequestDraw();
}

void WinUpdaterWindow::SetButtonText(const std::wstring& text)
{
    // In the console the text is only stored; nothing prints it.
    std::lock_guard<std::mutex> hold(mStateLock);
    mButtonText = text;
    RequestDraw();
}

void WinUpdaterWindow::SetInfoText(const std::wstring& text)
{
    if (mConsole) {
        UpdaterWindow::SetInfoText(text);
        return;
    }
    std::lock_guard<std::mutex> hold(mStateLock);
    mInfoText = text;
    RequestDraw();
}

void WinUpdaterWindow::SetProgress(float value)
{
    // Redraws only when the bar's edge moves by a pixel. With 360 pixels inside, 0.500 to 0.501
    // stays at 180 and is skipped, while 0.503 reaches 181.
    const int32_t before = mBar.x + 2 + static_cast<int32_t>(GetProgress() * static_cast<float>(mBar.w - 4));
    UpdaterWindow::SetProgress(value);
    const int32_t edge = mBar.x + 2 + static_cast<int32_t>(GetProgress() * static_cast<float>(mBar.w - 4));
    if (edge != before)
        RequestDraw();
}

void WinUpdaterWindow::SetVisible(bool visible)
{
    // The base sets the flag that Print and LastErrorMessage check; the window itself follows at
    // the next drawing.
    UpdaterWindow::SetVisible(visible);
    std::lock_guard<std::mutex> hold(mStateLock);
    mWantVisible = visible;
    RequestDraw();
}

void WinUpdaterWindow::ShowMessage(const String& text, bool errorIcon)
{
    // A negative result means that no box could be shown; the text then goes to standard output
    // instead.
    if (!mConsole && mVideoStarted &&
        SdlMessageBox::Show(nullptr, Utf8FromWide(mTitle), text.GetText(),
                            errorIcon ? SdlMessageBox::Error : SdlMessageBox::Information, {"OK"}, 0, 0) >= 0)
        return;
    UpdaterWindow::ShowMessage(text, errorIcon);
}

void WinUpdaterWindow::LastErrorMessage(const std::wstring& text)
{
    if (mConsole) {
        UpdaterWindow::LastErrorMessage(text);
        return;
    }
    // Saved before logging, which may change errno.
    const int code = errno;
    UpdaterLog("LastErrorMessage()");
    const std::wstring message = SystemErrorText(code) + L"\n" + text;
    // The text goes either to the message box or to the log, whereas the base method writes to
    // both of its outputs.
    if (IsVisible())
        ShowMessage(String(Utf8FromWide(message).c_str()), true);
    else
        UpdaterLogWide(message);
}

bool WinUpdaterWindow::AskOkCancel(const std::wstring& caption, const std::wstring& question)
{
    if (mConsole || !mVideoStarted)
        return UpdaterWindow::AskOkCancel(caption, question);
    // Button 0 is OK; another button, or a box that could not be shown, counts as no.
    return SdlMessageBox::Show(nullptr, Utf8FromWide(caption), Utf8FromWide(question), SdlMessageBox::Warning,
                               {"OK", "Cancel"}, 0, 1) == 0;
}

// Gives 0 x 0 while there is no window.
void WinUpdaterWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (mSdlWindow != nullptr)
        SDL_GetWindowSize(mSdlWindow, &width, &height);
}

// Returns a copy that the caller must free with SDL_FreeSurface, or null without a window or
// surface.
SDL_Surface* WinUpdaterWindow::CopyDrawing()
{
    const uint32_t wanted = mChanges;
    RequestDraw();
    // Waits up to 200 x 10 ms = 2 s for a drawing that includes the changes made before this call.
    // The signed difference survives a wrap of the counters: wanted 0xFFFFFFFF and drawn 0 give 1,
    // which is new enough.
    for (int step = 0; step < 200 && static_cast<int32_t>(mDrawn - wanted) < 0; ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken only after the wait, because Draw needs the same lock to make progress.
    std::lock_guard<std::mutex> hold(mDrawLock);
    if (mSdlWindow == nullptr)
        return nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(mSdlWindow);
    return surface != nullptr ? SDL_DuplicateSurface(surface) : nullptr;
}

} // namespace Ro3
