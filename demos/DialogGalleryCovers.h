#pragma once
// The gallery's check of dialogs drawn together as one screen (a scene of
// DialogGalleryStates.h): a dialog meant to lie over another (a chat pane
// over the page) hides what it covers of it wholly or not at all. An element
// of the page partly under it, a button whose bottom sticks out below the
// pane or a caption whose first letter it hides, reads as broken
// ("sticks-out"). Which dialogs may cover each other at all is the game's
// screen checks' rule (ScreenChecks::Check), which the gallery runs too.
#include "DialogGalleryChecks.h"

#include <vector>

namespace Ro3 {
class GuiDialog;
} // namespace Ro3

namespace DialogGallery {

// The dialogs in the order they were opened (the later drawn over the
// earlier), measured in window pixels as the screen checks measure them.
std::vector<Fault> CheckCovers(const std::vector<Ro3::GuiDialog*>& dialogs);

} // namespace DialogGallery
