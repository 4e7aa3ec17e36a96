#pragma once
// The platform system of the Direct3D 9 renderer (renderer option 1). Its
// window has an OpenGL context, on which the Direct3D 9 layer draws; the
// renderer comes from the platform hooks. Without the hook, or when no
// device could be made, the configuration check reports a device that could
// not be created and the game does not start.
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

protected:
    bool WantsOpenGl() const override { return true; }

private:
    void CreateRenderer(CommandLineOptions* options);

    Renderer* mRenderer;
};

} // namespace Ro3
