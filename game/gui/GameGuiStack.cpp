#include "game/gui/GameGuiStack.h"

namespace Ro3 {

GameGuiStack::~GameGuiStack() = default;

// The engine's stack already calls the application's button hook for every
// button-like element that is not a slider, before it handles the element.
// Calling the hook here as well would run it twice for one click (a click
// sound would play twice), so the game's stack leaves it to the base.
void GameGuiStack::OnElementAction(GuiElement* element) { GuiStack::OnElementAction(element); }

} // namespace Ro3
