#pragma once
// The small top-most window shown while the game window is minimised: an
// optional picture, a text and a button that restores the game window (which
// closes this one again). An SDL2 window drawn into its own surface.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class CommandLineOptions;
class SdlTextRenderer;

// One child control as laid out in the window's client area.
struct ContinueGameControl {
    enum Kind { Text, Button };
    Kind kind = Text;
    std::wstring text;
    SDL_Rect rect{0, 0, 0, 0};
    int32_t id = 0;
};

class ContinueGameWindow {
public:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 200;
    static constexpr int32_t kButtonId = 100;

    ContinueGameWindow(const std::string& pictureFileName, CommandLineOptions* options);
    virtual ~ContinueGameWindow();
    ContinueGameWindow(const ContinueGameWindow&) = delete;
    ContinueGameWindow& operator=(const ContinueGameWindow&) = delete;

    // Registers, loads the picture when there is one, creates and shows the
    // window; true (a window that cannot be made leaves the game minimised).
    virtual bool Show(void* instance);
    // Forgets the controls and destroys the window.
    void Close();

    // What a command from a control does: the button restores the game window
    // through the platform system, which closes and deletes this window.
    void Command(int32_t controlId, int32_t notification);

    const std::wstring& GetClassName() const { return mClassName; }
    const std::wstring& GetTitle() const { return mTitle; }
    const std::vector<ContinueGameControl>& GetControls() const { return mControls; }
    bool HasPicture() const { return mHasPicture; }
    int32_t GetPictureWidth() const { return mPictureWidth; }
    int32_t GetPictureHeight() const { return mPictureHeight; }
    SDL_Window* GetHandle() const { return mWindow; }
    // Where the window was put on the desktop.
    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    // The window that exists, or null.
    static ContinueGameWindow* GetCurrent();
    // Where the window goes on a desktop with that work area: at the top, its
    // right edge on the work area's right edge, or on the right edge of the
    // left half when the work area is more than twice as wide as high (two
    // screens side by side). x is counted from the work area's left edge.
    static SDL_Point PlaceOnWorkArea(const SDL_Rect& workArea);

private:
    bool RegisterClass(void* instance);
    bool LoadPicture(const std::string& fileName);
    bool CreateWindow();
    void CreateControls();
    void Paint();
    // Sees every SDL event as it is queued: the game's event pump drops
    // mouse events, so a click on the button is caught here.
    static int WatchEvents(void* userData, SDL_Event* event);
    void HandleEvent(const SDL_Event& event);

    void* mInstance;
    SDL_Window* mWindow;
    std::vector<ContinueGameControl> mControls;
    SDL_Surface* mPicture;
    int32_t mPictureWidth;
    int32_t mPictureHeight;
    int32_t mWindowWidth;
    int32_t mWindowHeight;
    bool mHasPicture;
    std::unique_ptr<SdlTextRenderer> mFont;
    std::wstring mClassName;
    std::string mPictureFileName;
    std::wstring mTitle;
    int32_t mX;
    int32_t mY;
    int32_t mPressedControl;
    bool mWatching;
};

} // namespace Ro3
