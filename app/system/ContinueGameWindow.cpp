/*
 * Shows a small window with an optional picture, a text and a button, and restores the game window
 * when the button is clicked. Show prepares video, loads the picture, creates the hidden window
 * with its controls, and then shows and paints it. From then on an SDL event watch drives it:
 * expose events repaint, and a press and release on the button lead to Command. The control list
 * is shared by painting and hit testing, so what is drawn is also what can be clicked. Close
 * undoes the watch, window and font, and the destructor calls it.
 */
#include "app/system/ContinueGameWindow.h"

#include "app/images/LoadPicture.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "core/text/String.h"
#include "core/text/TextConversion.h"
#include "platform/window/SdlMessageBox.h"
#include "platform/window/SdlTextRenderer.h"
#include "platform/window/SdlWindow.h"

namespace Ro3 {

namespace {
// The most recently constructed window; it is not owned through this pointer.
ContinueGameWindow* gCurrent = nullptr;

const SDL_Color kTextColour{0, 0, 0, 255};

// Without a system or a string table the text stays empty, and the window is still made, with
// blank labels.
std::wstring TableText(const char* key)
{
    std::wstring out;
    if (System* system = GetSystem()) {
        if (StringTable* table = system->GetStringTable())
            table->GetString(out, key);
    }
    return out;
}

// The right and bottom edges are outside: a box at x 90 with width 140 covers 90 to 229.
bool Inside(const SDL_Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}
} // namespace

ContinueGameWindow::ContinueGameWindow(const std::string& pictureFileName, CommandLineOptions* options)
    : mInstance(nullptr)
    , mWindow(nullptr)
    , mPicture(nullptr)
    , mPictureWidth(0)
    , mPictureHeight(0)
    , mWindowWidth(kWidth)
    , mWindowHeight(kHeight)
    , mHasPicture(!pictureFileName.empty())
    , mClassName(L"MorvelundContinueGame")
    , mPictureFileName(pictureFileName)
    , mX(0)
    , mY(0)
    , mPressedControl(-1)
    , mWatching(false)
{
    if (options != nullptr) {
        String game;
        String edition;
        options->GetString("game", game);
        options->GetString("edition", edition);
        mClassName += L"-" + WideFromLatin1(game) + L"-" + WideFromLatin1(edition);
    }
    gCurrent = this;
}

ContinueGameWindow::~ContinueGameWindow()
{
    Close();
    if (mPicture != nullptr)
        SDL_FreeSurface(mPicture);
    // An older window destroyed after a newer one was made must not clear the newer one's entry.
    if (gCurrent == this)
        gCurrent = nullptr;
}

ContinueGameWindow* ContinueGameWindow::GetCurrent()
{
    return gCurrent;
}

// A work area of 1920 by 1080 at 0 gives x = 1920 - 320 = 1600. One of 3840 by 1080 is wider than
// 2160, so right becomes 1920 and x is 1600 again.
SDL_Point ContinueGameWindow::PlaceOnWorkArea(const SDL_Rect& workArea)
{
    int32_t right = workArea.x + workArea.w;
    // On a desktop spanning two screens side by side, stay on the left one.
    if (workArea.w > 2 * workArea.h)
        right = workArea.x + workArea.w / 2;
    return SDL_Point{right - kWidth - workArea.x, 0};
}

bool ContinueGameWindow::Show(void* instance)
{
    if (!RegisterClass(instance))
        return true;
    // A picture that cannot be loaded is dropped and the window goes on without it.
    if (mHasPicture && !LoadPicture(mPictureFileName))
        mHasPicture = false;
    if (!CreateWindow())
        return true;
    SDL_ShowWindow(mWindow);
    Paint();
    return true;
}

void ContinueGameWindow::Close()
{
    mControls.clear();
    // The watch holds a raw pointer to this object, so it must be gone before the object is.
    // Removing it before the window is destroyed also keeps events raised by that step away from
    // HandleEvent. The flag and the null checks make a second Close harmless.
    if (mWatching) {
        SDL_DelEventWatch(&ContinueGameWindow::WatchEvents, this);
        mWatching = false;
    }
    if (mWindow != nullptr) {
        SDL_DestroyWindow(mWindow);
        mWindow = nullptr;
    }
    mFont.reset();
}

bool ContinueGameWindow::RegisterClass(void* instance)
{
    // The window system has no classes to register; the video system is what
    // must be there before a window can be made.
    if (mInstance != nullptr)
        return true;
    LogDebug("Registering Class");
    if (!SdlWindow::StartVideo()) {
        LogWarning("Could not register ContinueGame Window");
        return false;
    }
    // A non-null mInstance doubles as the mark that video was started, so this object's own
    // address fills in when the caller passes null. Close leaves it set.
    mInstance = instance != nullptr ? instance : this;
    return true;
}

bool ContinueGameWindow::LoadPicture(const std::string& fileName)
{
    System* system = GetSystem();
    if (system == nullptr || system->GetFileAccess() == nullptr)
        return false;
    // The copy loop below relies on three bytes per pixel, matching the 3 asked for here.
    std::unique_ptr<Picture> picture = Ro3::LoadPicture(String(fileName.c_str()), *system->GetFileAccess(), 3);
    if (!picture || picture->GetData() == nullptr || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return false;
    const int32_t width = picture->GetWidth();
    const int32_t height = picture->GetHeight();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return false;
    const uint8_t* bytes = picture->GetData();
    for (int32_t y = 0; y < height; ++y) {
        // Rows of an SDL surface may be padded, so each row is found by pitch and not by width.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int32_t x = 0; x < width; ++x) {
            // The source rows are packed without padding: in a picture 10 wide, the pixel at x 2,
            // y 1 starts at byte (10 + 2) * 3 = 36. The cast makes the sum run in size_t, so a
            // large picture does not overflow 32 bits.
            const uint8_t* pixel = bytes + (static_cast<size_t>(y) * width + x) * 3;
            row[x] = SDL_MapRGB(surface->format, pixel[0], pixel[1], pixel[2]);
        }
    }
    // The former surface is released after the new one is complete, so a failed load leaves the
    // old surface and sizes consistent.
    if (mPicture != nullptr)
        SDL_FreeSurface(mPicture);
    mPicture = surface;
    mPictureWidth = width;
    mPictureHeight = height;
    return true;
}

bool ContinueGameWindow::CreateWindow()
{
    SDL_Rect area{0, 0, 0, 0};
    // With the fallback area of 640 by 480 the window lands at x 320, y 0.
    if (!SdlMessageBox::GetUsableDisplayBounds(area))
        area = SDL_Rect{0, 0, 640, 480};
    const SDL_Point place = PlaceOnWorkArea(area);
    mX = place.x;
    mY = place.y;
    mTitle = TableText("windowtitle");
    // Created hidden, so nothing appears on screen before the controls exist and Show reveals it.
    mWindow = SDL_CreateWindow(Utf8FromWide(mTitle).c_str(), mX, mY, kWidth, kHeight,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (mWindow == nullptr) {
        LogWarning("ContinueGameWindow::CreateWindow: %s", SDL_GetError());
        return false;
    }
    SDL_AddEventWatch(&ContinueGameWindow::WatchEvents, this);
    mWatching = true;
    CreateControls();
    return true;
}

void ContinueGameWindow::CreateControls()
{
    int32_t clientWidth = kWidth;
    int32_t clientHeight = kHeight;
    SDL_GetWindowSize(mWindow, &clientWidth, &clientHeight);
    // The button is laid out in 32nds of the client width. At 320 by 200 the unit is 10, which
    // gives a button at x 90, y 160, 140 wide and 30 high.
    const int32_t unit = clientWidth / 32;
    mFont = std::make_unique<SdlTextRenderer>();
    std::string error;
    // Without the font the window still works: Paint skips the texts but draws the button's box,
    // and clicks are still tested.
    if (!mFont->Open(SdlTextRenderer::kDefaultFontPath, 15, error)) {
        LogWarning("ContinueGameWindow::CreateControls: %s", error.c_str());
        mFont.reset();
    }
    ContinueGameControl text;
    text.kind = ContinueGameControl::Text;
    text.text = TableText("continue_game_text");
    text.rect = SDL_Rect{160, 20, 160, 100};
    mControls.push_back(text);
    ContinueGameControl button;
    button.kind = ContinueGameControl::Button;
    button.text = TableText("continue_game_button");
    button.rect = SDL_Rect{clientWidth / 2 - 7 * unit, clientHeight - 4 * unit, 14 * unit, 3 * unit};
    button.id = kButtonId;
    mControls.push_back(button);
}

void ContinueGameWindow::Paint()
{
    if (mWindow == nullptr)
        return;
    // SDL owns this surface and may replace it when the window changes, so it is fetched for each
    // paint and must not be freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
    if (surface == nullptr)
        return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    if (mHasPicture && mPicture != nullptr) {
        // Centres the picture on the left half, beside the text that begins at x 160. A picture of
        // 100 by 80 in a surface 200 high goes to x 80 - 50 = 30, y 100 - 40 = 60. The rectangle
        // is a local because SDL_BlitSurface writes the clipped result back into it.
        SDL_Rect target{kWidth / 4 - mPictureWidth / 2, surface->h / 2 - mPictureHeight / 2, mPictureWidth,
                        mPictureHeight};
        SDL_BlitSurface(mPicture, nullptr, surface, &target);
    }
    for (const ContinueGameControl& control : mControls) {
        SDL_Rect box = control.rect;
        if (control.kind == ContinueGameControl::Button) {
            SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 96, 96, 96));
            // The lighter face, one pixel smaller on each side, leaves the darker fill showing as
            // a border.
            SDL_Rect face{box.x + 1, box.y + 1, box.w - 2, box.h - 2};
            SDL_FillRect(surface, &face, SDL_MapRGB(surface->format, 225, 225, 225));
            if (mFont) {
                // The wrapped line count gives the text height needed to centre it vertically: one
                // line of height 18 in a box 30 high starts 6 below the top.
                const int32_t lines = static_cast<int32_t>(mFont->WrapLines(Utf8FromWide(control.text), box.w).size());
                const int32_t textHeight = lines * mFont->GetLineHeight();
                SDL_Rect inner{box.x, box.y + (box.h - textHeight) / 2, box.w, textHeight};
                mFont->Draw(surface, inner, Utf8FromWide(control.text), kTextColour, true);
            }
        } else if (mFont) {
            mFont->Draw(surface, box, Utf8FromWide(control.text), kTextColour);
        }
    }
    SDL_UpdateWindowSurface(mWindow);
}

void ContinueGameWindow::Command(int32_t controlId, int32_t notification)
{
    // HandleEvent passes notification 0 for a click; other values and other control ids are
    // ignored.
    if (controlId != kButtonId || notification != 0)
        return;
    if (System* system = GetSystem())
        system->SetMinimized(false);
}

int ContinueGameWindow::WatchEvents(void* userData, SDL_Event* event)
{
    // Nothing of the window may be touched after HandleEvent, since a click can have deleted it.
    // SDL ignores the value a watch returns.
    static_cast<ContinueGameWindow*>(userData)->HandleEvent(*event);
    return 0;
}

void ContinueGameWindow::HandleEvent(const SDL_Event& event)
{
    if (mWindow == nullptr)
        return;
    // The watch sees the events of all the program's windows, so each case compares the window id
    // first.
    const uint32_t windowId = SDL_GetWindowID(mWindow);
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID == windowId && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            Paint();
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != windowId || event.button.button != SDL_BUTTON_LEFT)
            return;
        // A press outside the button leaves -1, which matches no control, as the text has id 0 and
        // the button 100.
        mPressedControl = -1;
        for (const ContinueGameControl& control : mControls) {
            if (control.kind == ContinueGameControl::Button && Inside(control.rect, event.button.x, event.button.y))
                mPressedControl = control.id;
        }
        return;
    case SDL_MOUSEBUTTONUP: {
        if (event.button.windowID != windowId || event.button.button != SDL_BUTTON_LEFT)
            return;
        // The pressed id is taken and reset before Command runs, because this object may no longer
        // exist afterwards.
        const int32_t pressed = mPressedControl;
        mPressedControl = -1;
        for (const ContinueGameControl& control : mControls) {
            // A button fires when the press and the release are both on it.
            if (control.id == pressed && Inside(control.rect, event.button.x, event.button.y)) {
                Command(control.id, 0);
                // Leaving at once is required: restoring the game window can delete this object
                // together with the list being walked.
                return;
            }
        }
        return;
    }
    default:
        return;
    }
}

} // namespace Ro3
