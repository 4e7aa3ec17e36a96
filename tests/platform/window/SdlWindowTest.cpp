#include "platform/window/SdlWindow.h"

#include "support/LogCapture.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace SdlWindowTestLocal {

namespace {

SDL_Event WindowEventFor(SDL_Window* window, SDL_WindowEventID id)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    event.window.windowID = SDL_GetWindowID(window);
    return event;
}

SDL_Event KeyEventFor(SDL_Window* window, SDL_Scancode scancode)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event TextEventFor(SDL_Window* window, const char* text)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(window);
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

} // namespace

// A second window of the program (the continue-game window) gets its own close
// and key events: the game window's pump must not take them for its own, or
// closing the small window would end the game.
TEST(SdlWindow, EventsOfAnotherWindowAreNotTaken)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
    Ro3::SdlWindow game;
    ASSERT_TRUE(game.Create("game", 64, 48, false, false));
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    Ro3::SdlWindowEvent event;
    while (game.PollEvent(event)) {
    }

    SDL_Event close = WindowEventFor(other, SDL_WINDOWEVENT_CLOSE);
    SDL_Event key = KeyEventFor(other, SDL_SCANCODE_A);
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    EXPECT_FALSE(game.PollEvent(event));

    SDL_Event ownClose = WindowEventFor(game.GetHandle(), SDL_WINDOWEVENT_CLOSE);
    SDL_Event ownKey = KeyEventFor(game.GetHandle(), SDL_SCANCODE_B);
    ASSERT_EQ(SDL_PushEvent(&ownClose), 1);
    ASSERT_EQ(SDL_PushEvent(&ownKey), 1);
    ASSERT_TRUE(game.PollEvent(event));
    EXPECT_EQ(event.kind, Ro3::SdlWindowEvent::Close);
    ASSERT_TRUE(game.PollEvent(event));
    EXPECT_EQ(event.kind, Ro3::SdlWindowEvent::KeyDown);
    EXPECT_EQ(event.scancode, SDL_SCANCODE_B);
    SDL_DestroyWindow(other);
}

// Text events come one character each; a character beyond the 16-bit range
// and a byte that continues no sequence each come as one '?'.
TEST(SdlWindow, TextEventsBeyondSixteenBitsOrWithStrayBytesComeAsQuestionMarks)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Ro3::SdlWindow game;
    ASSERT_TRUE(game.Create("game", 64, 48, false, false));
    Ro3::SdlWindowEvent event;
    while (game.PollEvent(event)) {
    }
    struct Case {
        const char* text;
        std::wstring expected;
    };
    const Case cases[] = {
        {"a\xF0\x9F\x98\x80\xC3\xA9", L"a?\u00E9"},
        {"\x80z", L"?z"},
    };
    for (const Case& c : cases) {
        SDL_Event text = TextEventFor(game.GetHandle(), c.text);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
        std::wstring characters;
        while (game.PollEvent(event)) {
            EXPECT_EQ(event.kind, Ro3::SdlWindowEvent::Text);
            characters.push_back(event.character);
        }
        EXPECT_EQ(characters, c.expected) << c.text;
    }
}

// A context asked for samples that the driver refuses is made again without
// them, with a line saying so; the window keeps what it got.
TEST(SdlWindow, RefusedSamplesAreAskedAgainWithout)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
    Ro3::GlAttributes attributes = Ro3::GlAttributes::ForDescription(0, 3, 1, 1, 2, false);
    ASSERT_EQ(attributes.samples, 4);
    Ro3::SdlWindow::RefuseSamplesForTesting(true);
    LogCapture log;
    Ro3::SdlWindow window;
    const bool created = window.Create("samples", 32, 32, false, &attributes);
    Ro3::SdlWindow::RefuseSamplesForTesting(false);
    ASSERT_TRUE(created);
    EXPECT_TRUE(window.HasGlContext());
    EXPECT_EQ(window.GetGlAttributes().samples, 0);
    EXPECT_EQ(window.GetGlAttributes().depthBits, 24);
    EXPECT_TRUE(log.Contains("SdlWindow::Create: 4 samples refused"));
    EXPECT_TRUE(window.SetSwapInterval(0));
}

// A swap returns once the frame before it is drawn. SDL's offscreen window
// shows nothing, so its swap never made the program wait: frames went into the
// software rasteriser's queue faster than they were drawn, seconds of them,
// each drawn later while the program stalled on its next read of the frame.
// A query ended in one frame has its result, from every pixel of the frame,
// without waiting, once the next frame's swap returned.
TEST(SdlWindow, ASwapReturnsOnceTheFrameBeforeItIsDrawn)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
    const Ro3::GlAttributes attributes = Ro3::GlAttributes::ForDescription(0, 3, 1, 1, 0, false);
    Ro3::SdlWindow window;
    ASSERT_TRUE(window.Create("frames", 320, 240, false, &attributes));
    ASSERT_TRUE(window.HasGlContext());
    ASSERT_TRUE(window.MakeCurrent());
    const auto clear = reinterpret_cast<void(APIENTRY*)(GLbitfield)>(SDL_GL_GetProcAddress("glClear"));
    const auto rect =
        reinterpret_cast<void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat)>(SDL_GL_GetProcAddress("glRectf"));
    const auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    const auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    const auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    const auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    const auto queryObject = reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectiv"));
    ASSERT_TRUE(clear != nullptr && rect != nullptr && genQueries != nullptr && deleteQueries != nullptr &&
                beginQuery != nullptr && endQuery != nullptr && queryObject != nullptr);
    GLuint query = 0;
    genQueries(1, &query);
    // The frames before have their swaps too, as in a running game.
    for (int frame = 0; frame < 3; ++frame) {
        clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        rect(-1.0f, -1.0f, 1.0f, 1.0f);
        window.SwapBuffers();
    }
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginQuery(GL_SAMPLES_PASSED, query);
    rect(-1.0f, -1.0f, 1.0f, 1.0f);
    endQuery(GL_SAMPLES_PASSED);
    window.SwapBuffers();
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    window.SwapBuffers();
    GLint available = 0;
    queryObject(query, GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(available, GL_TRUE);
    GLint samples = 0;
    queryObject(query, GL_QUERY_RESULT, &samples);
    EXPECT_EQ(samples, 320 * 240);
    deleteQueries(1, &query);
}

TEST(SdlWindow, TheAttributeListFollowsTheFrameBufferDescription)
{
    using Ro3::GlAttributes;
    const GlAttributes plain = GlAttributes::ForDescription(0, 3, 1, 1, 0, false);
    const std::vector<std::pair<SDL_GLattr, int>> expected = {
        {SDL_GL_RED_SIZE, 8},          {SDL_GL_GREEN_SIZE, 8},         {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},        {SDL_GL_DEPTH_SIZE, 24},        {SDL_GL_STENCIL_SIZE, 8},
        {SDL_GL_DOUBLEBUFFER, 1},      {SDL_GL_MULTISAMPLEBUFFERS, 0}, {SDL_GL_MULTISAMPLESAMPLES, 0},
    };
    EXPECT_EQ(plain.GetList(), expected);
    EXPECT_FALSE(plain.fullScreen);
    const GlAttributes multisampled = GlAttributes::ForDescription(0, 1, 0, 0, 2, true);
    const std::vector<std::pair<SDL_GLattr, int>> expectedMultisampled = {
        {SDL_GL_RED_SIZE, 8},          {SDL_GL_GREEN_SIZE, 8},         {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 8},        {SDL_GL_DEPTH_SIZE, 24},        {SDL_GL_STENCIL_SIZE, 0},
        {SDL_GL_DOUBLEBUFFER, 0},      {SDL_GL_MULTISAMPLEBUFFERS, 1}, {SDL_GL_MULTISAMPLESAMPLES, 4},
    };
    EXPECT_EQ(multisampled.GetList(), expectedMultisampled);
    EXPECT_TRUE(multisampled.fullScreen);
}

} // namespace SdlWindowTestLocal
