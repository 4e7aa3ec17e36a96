#pragma once
// Plugs the GUI into the application framework: the platform system's GUI
// system, the GUI resources of the application's GUI folders and, unless one
// is installed, the mode host through which modes and mode states get their
// stacks from the running application. Every program links the GUI whole, so
// this runs at start-up.
namespace Ro3 {

void InstallGuiServices();

} // namespace Ro3
