#pragma once
// Chooses the platform system for the run (the window-less one for the
// option "null", else the one of the selected renderer), initialises and runs
// it, and deletes the application and the system afterwards.
#include <cstdint>

namespace Ro3 {

class Application;
class CommandLineOptions;
class FileIO;
class StringTable;
class Watchdog;

// The renderer choice the platform system is chosen by: 0 OpenGL, 1 Direct3D 9.
int32_t GetRendererChoice();
void SetRendererChoice(int32_t choice);
// The chat program's port, 34556 until the option "xmppport" sets it.
int32_t GetChatPort();
void SetChatPort(int32_t port);

// The exit code: the run's, 1 for a renderer choice other than 0 and 1, -1
// without application or when the system cannot be initialised. The string
// table becomes the system's.
int32_t RunApplication(Application* application, CommandLineOptions* options, FileIO* fileAccess,
                       StringTable* stringTable, void* instance, Watchdog* services);

} // namespace Ro3
