#pragma once
// Plugs the input layer into the application framework: the platform system's
// input manager (created, its devices made and the defaults enabled), its
// key-state table (added as the manager's listener), key events, the
// application's reader of key events and the modes' view of input events.
// Every program links the input layer whole, so this runs at start-up.
namespace Ro3 {

void InstallInputServices();

} // namespace Ro3
