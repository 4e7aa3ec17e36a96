#include "game/gui/GameGuiSystem.h"

namespace Ro3 {

GameGuiSystem::~GameGuiSystem() = default;

bool GameGuiSystem::Initialize(TiXmlElement* root, AppConfig* appConfig)
{
    return GuiSystem::Initialize(root, appConfig);
}

ColorRGBA GameGuiSystem::GetColor(const String& name) const
{
    ColorRGBA colour;
    // The base's own lookup, not a replacement a derived system might make.
    GuiSystem::GetColor(colour, name, nullptr);
    return colour;
}

} // namespace Ro3
