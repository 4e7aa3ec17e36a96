#pragma once
// The platform system without a window (option "null"): the null renderer,
// no message pump and no input polling; each pass runs the pause step,
// measures the frame time and updates the application, until the application
// asks to quit.
#include "app/system/WinSystem.h"

namespace Ro3 {

class NullSystem : public WinSystem {
public:
    NullSystem();
    ~NullSystem() override;

    // 0 once the loop ended by a quit; -1 when the application's post-start-up
    // step failed (the game never ran).
    int32_t Run(CommandLineOptions* options) override;
    Renderer* GetRenderer() override { return mRenderer; }
    int32_t GetWidth() override { return 640; }
    int32_t GetHeight() override { return 480; }
    // "Everything ok", always true.
    bool CheckConfiguration(String& report) override;

private:
    void Clean();

    Renderer* mRenderer;
};

} // namespace Ro3
