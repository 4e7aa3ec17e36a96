#pragma once
// Fills an opened dialog as one state of the gallery's table says
// (DialogGalleryStates.h): its texts, its shown and hidden elements, its
// chosen buttons, its focus and its pictures, the way the game's code fills
// it. What the table names that the dialog or the string table lacks comes
// back as one line each.
#include "DialogGalleryStates.h"

#include <string>
#include <vector>

namespace Ro3 {
class GuiDialog;
class StringTable;
} // namespace Ro3

namespace DialogGallery {

std::vector<std::string> FillState(Ro3::GuiDialog& dialog, const State& state, Ro3::StringTable& table);

} // namespace DialogGallery
