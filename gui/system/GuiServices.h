#pragma once
// Plugs the GUI into the application framework: the platform system's GUI
// system and the GUI resources of the application's GUI folders. Every program
// links the GUI whole, so this runs at start-up.
namespace Ro3 {

void InstallGuiServices();

} // namespace Ro3
