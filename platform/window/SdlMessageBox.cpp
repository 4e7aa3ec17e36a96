#include "platform/window/SdlMessageBox.h"

namespace Ro3 {

int SdlMessageBox::Show(SDL_Window* parent, const std::string& title, const std::string& text, Icon icon,
                        const std::vector<std::string>& buttons, int defaultButton, int cancelButton)
{
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData button{};
        button.buttonid = static_cast<int>(i);
        button.text = buttons[i].c_str();
        if (static_cast<int>(i) == defaultButton)
            button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (static_cast<int>(i) == cancelButton)
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    box.flags = icon == Error ? SDL_MESSAGEBOX_ERROR : icon == Warning ? SDL_MESSAGEBOX_WARNING
                                                                       : SDL_MESSAGEBOX_INFORMATION;
    box.window = parent;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return -1;
    return chosen;
}

bool SdlMessageBox::GetUsableDisplayBounds(SDL_Rect& bounds)
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayUsableBounds(0, &bounds) == 0;
}

} // namespace Ro3
