// The game's GUI system and its own dialog stack.
#include "game/Game.h"

#include "app/system/System.h"
#include "game/gui/GameGuiStack.h"
#include "game/gui/GameGuiSystem.h"

namespace Ro3 {

GuiSystemAccess* Game::CreateGuiSystem()
{
    return new GameGuiSystem();
}

GuiStackAccess* Game::CreateNullGuiStack(RttiObject* owner)
{
    System* system = GetSystem();
    // Without a system, or with a GUI system of another class, this is null and the stack is still
    // made.
    auto* guiSystem = dynamic_cast<GuiSystem*>(system != nullptr ? system->GetGuiSystem() : nullptr);
    // The name is the owner's runtime type, so a GameCashMode gives "GameCashMode".
    const String name = owner != nullptr ? String(owner->GetType().GetName()) : String("null");
    return new GameGuiStack(guiSystem, name);
}

} // namespace Ro3
