#pragma once
// The game's one GUI system: the engine's, set up unchanged, with a colour
// lookup that gives the colour alone (a name missing from the colour table is
// read as hexadecimal after the base's warning).
#include "gui/system/GuiSystem.h"

namespace Ro3 {

class GameGuiSystem : public GuiSystem {
public:
    GameGuiSystem() = default;
    ~GameGuiSystem() override;

    // The base set-up with the same document and configuration; its result.
    bool Initialize(TiXmlElement* root, AppConfig* appConfig) override;
    // The first colour table entry of that name, else the name read as up to
    // four two-digit hexadecimal components (missing ones 255).
    virtual ColorRGBA GetColor(const String& name) const;
    using GuiSystem::GetColor;
};

} // namespace Ro3
