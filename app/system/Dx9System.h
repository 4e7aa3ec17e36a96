#pragma once
// The platform system of the Direct3D 9 renderer. There is no Direct3D 9
// here, so it behaves as on a machine without the library: the window is
// made, no renderer is created and the configuration check reports a device
// that could not be created.
#include "app/system/WinSystem.h"

namespace Ro3 {

class Dx9System : public WinSystem {
public:
    Dx9System();
    ~Dx9System() override;

    // -1 when the window could not be created, else 0.
    int32_t Run(CommandLineOptions* options) override;
    Renderer* GetRenderer() override { return mRenderer; }
    bool CheckConfiguration(String& report) override;
    // The installed DirectX version: always the empty text here.
    static String GetDirectXVersion();

private:
    Renderer* mRenderer;
};

} // namespace Ro3
