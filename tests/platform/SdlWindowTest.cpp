#include "platform/SdlWindow.h"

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

} // namespace SdlWindowTestLocal
