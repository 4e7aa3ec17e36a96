/*
 * Owns one SDL window and, on request, its OpenGL context, and turns SDL's events into the
 * program's own. Create starts video, makes the window hidden and makes the context current, so
 * the swap interval, the buffer bits and swapping come after it. Once fences are available, a swap
 * places one and waits for the one before, which keeps drawing close behind the program. PollEvent
 * passes over events of other windows and hands text out one character a call from a pending
 * string. The window and context pointers can be null, and the methods check them before use.
 */
#include "platform/window/SdlWindow.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "platform/window/KeyMap.h"
#include "platform/window/SdlDisplayModes.h"
#include "platform/window/SdlVideo.h"

#include <SDL_opengl.h>

#include <mutex>

namespace Ro3 {

namespace {

// The driver's fences (core since OpenGL 3.2, GL_ARB_sync before), fetched
// once a context that offers them is current.
struct FrameFences {
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
    bool Usable() const { return fenceSync != nullptr && clientWaitSync != nullptr && deleteSync != nullptr; }
};

const FrameFences& GetFrameFences()
{
    // Runs once, at the first call, and the answer is kept for the process, so that call needs a
    // current context. Without the extension all three pointers stay null and Usable is false.
    static const FrameFences fences = [] {
        FrameFences found;
        if (SDL_GL_ExtensionSupported("GL_ARB_sync") != SDL_TRUE)
            return found;
        found.fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
        found.clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
        found.deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));
        return found;
    }();
    return fences;
}

// How long a swap waits for the frame before at most: a driver that lost a
// frame does not hang the program.
constexpr GLuint64 kFrameWaitNanoseconds = 2000000000ull;

} // namespace

SdlWindow::SdlWindow()
    : mWindow(nullptr)
    , mGlContext(nullptr)
{
}

SdlWindow::~SdlWindow()
{
    // The fence belongs to the context, so the context must be current to delete it. The context
    // goes before the window it was made for.
    if (mGlContext != nullptr) {
        if (mFrameFence != nullptr && SDL_GL_MakeCurrent(mWindow, mGlContext) == 0)
            ReleaseFrameFence();
        SDL_GL_DeleteContext(mGlContext);
    }
    if (mWindow != nullptr)
        SDL_DestroyWindow(mWindow);
}

bool SdlWindow::StartVideo()
{
    // The game's windows hold video once for the rest of the process.
    static std::mutex holdLock;
    static bool held = false;
    std::lock_guard<std::mutex> guard(holdLock);
    if (held)
        return true;
    if (!SdlVideo::Start()) {
        LogError("SdlWindow::StartVideo: %s", SDL_GetError());
        return false;
    }
    // Set only after a successful start, so a failed one is tried again at the next call.
    held = true;
    return true;
}

namespace {
// Stays set until RefuseSamplesForTesting clears it. Only attempts that ask for samples look at
// it, so the second attempt without them goes through.
bool gRefuseSamples = false;
} // namespace

GlAttributes GlAttributes::ForDescription(int32_t colorFormat, int32_t depth, int32_t stencil, int32_t buffering,
                                          int32_t multisampling, bool fullScreen)
{
    GlAttributes attributes;
    // Format 1 asks for 5 + 6 + 5 + 0 = 16 bits; any other value keeps the default of 8 bits for
    // each of the four channels.
    if (colorFormat == 1) {
        attributes.redBits = 5;
        attributes.greenBits = 6;
        attributes.blueBits = 5;
        attributes.alphaBits = 0;
    }
    // Any depth asks for 24 bits, as the window layer's pixel formats offer.
    attributes.depthBits = depth != 0 ? 24 : 0;
    // Only the value 1 turns on the stencil or the double buffer; 2 leaves them off. Multisampling
    // of 2 or 8 both become 4 samples, while 1 and 0 become none.
    attributes.stencilBits = stencil == 1 ? 8 : 0;
    attributes.doubleBuffer = buffering == 1;
    attributes.samples = multisampling > 1 ? 4 : 0;
    attributes.fullScreen = fullScreen;
    return attributes;
}

std::vector<std::pair<SDL_GLattr, int>> GlAttributes::GetList() const
{
    // The sample buffer count follows from the samples: 4 samples give 1 and 4, none give 0 and 0.
    // The fullScreen field is left out, being no attribute of the context.
    std::vector<std::pair<SDL_GLattr, int>> list = {
        {SDL_GL_RED_SIZE, redBits},
        {SDL_GL_GREEN_SIZE, greenBits},
        {SDL_GL_BLUE_SIZE, blueBits},
        {SDL_GL_ALPHA_SIZE, alphaBits},
        {SDL_GL_DEPTH_SIZE, depthBits},
        {SDL_GL_STENCIL_SIZE, stencilBits},
        {SDL_GL_DOUBLEBUFFER, doubleBuffer ? 1 : 0},
        {SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0},
        {SDL_GL_MULTISAMPLESAMPLES, samples},
    };
    return list;
}

void SdlWindow::RefuseSamplesForTesting(bool refuse) { gRefuseSamples = refuse; }

bool SdlWindow::Create(const std::string& title, int32_t width, int32_t height, bool fullscreen, bool openGl)
{
    if (!openGl)
        return Create(title, width, height, fullscreen, static_cast<const GlAttributes*>(nullptr));
    // The defaults apply here: 8 bits a channel, 24 bits of depth, 8 of stencil, a double buffer
    // and no samples.
    GlAttributes attributes;
    attributes.fullScreen = fullscreen;
    return Create(title, width, height, fullscreen, &attributes);
}

bool SdlWindow::CreateGlWindow(const std::string& title, int32_t width, int32_t height, Uint32 flags,
                               const GlAttributes& attributes)
{
    // SDL keeps these attributes globally and reads them when the window is made. The reset drops
    // what an earlier window set, and the new values must be in place before SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    for (const auto& [attribute, value] : attributes.GetList())
        SDL_GL_SetAttribute(attribute, value);
    // The error text is set by hand because Create logs SDL_GetError as the reason for the
    // refusal.
    if (attributes.samples > 0 && gRefuseSamples) {
        SDL_SetError("samples refused");
        return false;
    }
    mWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               flags | SDL_WINDOW_OPENGL);
    if (mWindow == nullptr)
        return false;
    mGlContext = SDL_GL_CreateContext(mWindow);
    // A context that fails with samples counts as a refusal. The window goes too, since its pixel
    // format was chosen with the samples, and Create makes a new one. Without samples the window
    // is kept with a null context.
    if (mGlContext == nullptr && attributes.samples > 0) {
        SDL_DestroyWindow(mWindow);
        mWindow = nullptr;
        return false;
    }
    return true;
}

bool SdlWindow::Create(const std::string& title, int32_t width, int32_t height, bool fullscreen,
                       const GlAttributes* attributes)
{
    // A second call on an existing window returns false and leaves that window as it is.
    if (mWindow != nullptr || !StartVideo())
        return false;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    if (attributes != nullptr) {
        mGlAttributes = *attributes;
        // A refusal of 4 samples is logged first, while the count is still there to print, then
        // samples become 0 and the window is made again. The second result is not looked at,
        // because mWindow and mGlContext show below how it went.
        if (!CreateGlWindow(title, width, height, flags, mGlAttributes) && mGlAttributes.samples > 0) {
            LogError("SdlWindow::Create: %d samples refused (%s), trying without", mGlAttributes.samples,
                     SDL_GetError());
            mGlAttributes.samples = 0;
            CreateGlWindow(title, width, height, flags, mGlAttributes);
        }
    } else {
        mWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   flags);
    }
    if (mWindow == nullptr) {
        LogError("SdlWindow::Create: %s", SDL_GetError());
        return false;
    }
    ScreenMode chosen;
    if (fullscreen && SdlDisplayModes::GetChosenFullscreenMode(chosen)) {
        SDL_DisplayMode wanted = {0, chosen.width, chosen.height, chosen.frequency, nullptr};
        SDL_DisplayMode closest;
        // A null answer means no mode of the display fits the wanted size, and the window then
        // keeps the mode it has. Only display 0 is asked.
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest) != nullptr)
            SDL_SetWindowDisplayMode(mWindow, &closest);
    }
    if (attributes != nullptr) {
        // The window still counts as created, so a caller that needs OpenGL has to ask
        // HasGlContext as well.
        if (mGlContext == nullptr) {
            LogError("SdlWindow::Create: no OpenGL context: %s", SDL_GetError());
            return true;
        }
        SDL_GL_MakeCurrent(mWindow, mGlContext);
    }
    return true;
}

bool SdlWindow::MakeCurrent()
{
    return mWindow != nullptr && mGlContext != nullptr && SDL_GL_MakeCurrent(mWindow, mGlContext) == 0;
}

bool SdlWindow::SetSwapInterval(int32_t interval)
{
    // SDL applies the interval to the context that is current, so this window's context must be
    // current first.
    return mGlContext != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
}

bool SdlWindow::SetFullscreen(bool fullscreen, int32_t width, int32_t height)
{
    if (mWindow == nullptr)
        return false;
    // The size matters only on the way back to a window. A width or height of 0 or less leaves the
    // size alone.
    if (!fullscreen && width > 0 && height > 0)
        SDL_SetWindowSize(mWindow, width, height);
    return SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

GlBufferBits SdlWindow::GetGlBufferBits() const
{
    GlBufferBits bits;
    if (mGlContext == nullptr)
        return bits;
    const struct {
        SDL_GLattr attribute;
        int32_t* value;
    } reads[] = {
        {SDL_GL_RED_SIZE, &bits.red},          {SDL_GL_GREEN_SIZE, &bits.green},
        {SDL_GL_BLUE_SIZE, &bits.blue},        {SDL_GL_ALPHA_SIZE, &bits.alpha},
        {SDL_GL_DEPTH_SIZE, &bits.depth},      {SDL_GL_STENCIL_SIZE, &bits.stencil},
        {SDL_GL_ACCUM_RED_SIZE, &bits.accumRed}, {SDL_GL_ACCUM_GREEN_SIZE, &bits.accumGreen},
        {SDL_GL_ACCUM_BLUE_SIZE, &bits.accumBlue},
    };
    // The values are read from the current context. An attribute that SDL cannot read keeps its 0.
    for (const auto& read : reads) {
        int value = 0;
        if (SDL_GL_GetAttribute(read.attribute, &value) == 0)
            *read.value = value;
    }
    return bits;
}

void SdlWindow::SwapBuffers()
{
    if (mWindow == nullptr || mGlContext == nullptr)
        return;
    // The swap comes first, so that the fence placed next marks the end of the frame just
    // presented.
    SDL_GL_SwapWindow(mWindow);
    HoldToOneFrameInFlight();
}

// A display's swap holds the program back once the driver has a frame or two
// queued. A swap that presents nothing (SDL's offscreen window: its surface
// is never shown) returns at once, and a software rasteriser then takes
// every frame into its queue: the program runs seconds ahead of what is
// drawn, every one of those frames is still drawn, and the next read of the
// frame (a screenshot) or upload waits until they all are. Waiting here for
// the frame before keeps the program's clock with what it draws, and the
// driver still draws one frame while the next one is built.
void SdlWindow::HoldToOneFrameInFlight()
{
    const FrameFences& fences = GetFrameFences();
    if (!fences.Usable())
        return;
    // The new fence is placed before the wait for the old one. After frame 5 is swapped, fence 5
    // goes in and the wait is for fence 4, so frame 5 can still be drawing while frame 6 is built.
    GLsync before = static_cast<GLsync>(mFrameFence);
    mFrameFence = fences.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (before != nullptr) {
        // The flush bit sends queued commands to the driver, without which the fence might not be
        // reached. The result is not looked at: after 2000000000 ns, which is 2 seconds, the
        // program goes on and the fence is deleted either way.
        fences.clientWaitSync(before, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNanoseconds);
        fences.deleteSync(before);
    }
}

void SdlWindow::ReleaseFrameFence()
{
    const FrameFences& fences = GetFrameFences();
    // The caller must have the context current. The pointer is cleared in any case, so a fence is
    // not deleted twice.
    if (mFrameFence != nullptr && fences.Usable())
        fences.deleteSync(static_cast<GLsync>(mFrameFence));
    mFrameFence = nullptr;
}

bool SdlWindow::IsForThisWindow(const SDL_Event& sdlEvent) const
{
    uint32_t windowId = 0;
    // Only these event types are told apart by window; the rest, SDL_QUIT among them, are taken
    // whatever window is open.
    switch (sdlEvent.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        windowId = sdlEvent.key.windowID;
        break;
    case SDL_TEXTINPUT:
        windowId = sdlEvent.text.windowID;
        break;
    case SDL_WINDOWEVENT:
        windowId = sdlEvent.window.windowID;
        break;
    default:
        return true;
    }
    // Without a window of its own (or for events SDL gives no window) every
    // event is taken, as before windows were told apart.
    return mWindow == nullptr || windowId == 0 || windowId == SDL_GetWindowID(mWindow);
}

bool SdlWindow::PollEvent(SdlWindowEvent& event)
{
    // Characters left from an earlier text event go out before SDL is asked again, which keeps
    // typing in order. For "abc" one call returns a, and the next two return b and c from here.
    if (!mPendingText.empty()) {
        event = SdlWindowEvent();
        event.kind = SdlWindowEvent::Text;
        event.character = mPendingText.front();
        mPendingText.erase(0, 1);
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent) != 0) {
        // Keys, text and window events of another of the program's windows
        // (the small continue-game window) are not this window's: closing
        // that window must not end the game, nor its keys steer it.
        if (!IsForThisWindow(sdlEvent))
            continue;
        // Clears what the caller's event held before, so a key event carries no old character. An
        // event that is then passed over leaves it cleared.
        event = SdlWindowEvent();
        switch (sdlEvent.type) {
        case SDL_QUIT:
            event.kind = SdlWindowEvent::Quit;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = sdlEvent.type == SDL_KEYDOWN ? SdlWindowEvent::KeyDown : SdlWindowEvent::KeyUp;
            event.scancode = ScancodeOf(sdlEvent.key.keysym);
            return true;
        case SDL_TEXTINPUT: {
            // The pending string is empty here, since the check at the top returns otherwise. Text
            // that converts to nothing is passed over, as an empty string has no front character.
            Utf8ToWide(mPendingText, sdlEvent.text.text);
            if (mPendingText.empty())
                continue;
            event.kind = SdlWindowEvent::Text;
            event.character = mPendingText.front();
            mPendingText.erase(0, 1);
            return true;
        }
        case SDL_WINDOWEVENT:
            if (sdlEvent.window.event == SDL_WINDOWEVENT_MINIMIZED)
                event.kind = SdlWindowEvent::Minimized;
            else if (sdlEvent.window.event == SDL_WINDOWEVENT_RESTORED)
                event.kind = SdlWindowEvent::Restored;
            else if (sdlEvent.window.event == SDL_WINDOWEVENT_CLOSE)
                event.kind = SdlWindowEvent::Close;
            else
                continue;
            return true;
        default:
            // Inside the switch, continue goes on with the while loop, so the call ends only with
            // an event to report or an empty queue.
            continue;
        }
    }
    return false;
}

void SdlWindow::Show()
{
    if (mWindow != nullptr)
        SDL_ShowWindow(mWindow);
}

void SdlWindow::Minimize()
{
    if (mWindow != nullptr)
        SDL_MinimizeWindow(mWindow);
}

void SdlWindow::Restore()
{
    if (mWindow != nullptr)
        SDL_RestoreWindow(mWindow);
}

void SdlWindow::CenterCursor()
{
    if (mWindow == nullptr)
        return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(mWindow, &width, &height);
    SDL_WarpMouseInWindow(mWindow, width / 2, height / 2);
}

void SdlWindow::SetCursorVisible(bool visible)
{
    // The cursor state is SDL's and not the window's, so this asks for running video rather than
    // for a window.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    int w = 0;
    int h = 0;
    // Without a window both sizes come out as 0.
    if (mWindow != nullptr)
        SDL_GetWindowSize(mWindow, &w, &h);
    width = w;
    height = h;
}

} // namespace Ro3
