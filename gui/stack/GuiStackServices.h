#pragma once
// Installs the application's hook that makes GUI dialog stacks: a GuiStack of
// the GUI system the application passes.
namespace Ro3 {

void InstallGuiStackServices();

} // namespace Ro3
