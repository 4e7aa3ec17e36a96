#pragma once
// The launcher in a window of its own: the pages of Launcher drawn in a
// fixed-size SDL2 window of 544 x 380 client pixels, centred on the desktop's
// work area, with the background pictures behind the controls and labels in
// a normal and a bold face. The window system is started once per launcher
// ("registering the window class"); every Run opens a new window and ends
// with its destruction.
#include "app/launcher/Launcher.h"

namespace Ro3 {

class SdlControlSurface;

class WinLauncher : public Launcher {
public:
    // The option `developer` shows the developer options; display modes come
    // from the source, or from SDL when it is null.
    explicit WinLauncher(CommandLineOptions* options, DisplayModeSource* modeSource = nullptr);
    ~WinLauncher() override;

    // Result 4 (failure reason 3) when the window system cannot start.
    int32_t Run(void* instance, StringTable* stringTable, Application* application, FileIO* fileAccess,
                BenchmarkRunner* benchmarkRunner, bool requirementsMet) override;
    // Starts the window system and loads the faces; true at once when done before.
    bool RegisterWindowClass(void* instance);

    // The window's control layer, for programs and tests that drive it.
    SdlControlSurface& GetSurface();

private:
    bool mRegistered = false;
    void* mInstance = nullptr;
};

} // namespace Ro3
