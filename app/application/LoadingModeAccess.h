#pragma once
// The loading mode's two loading-screen settings, which the application gives
// the start-up loading screen's dialog name.
namespace Ro3 {

class String;

class LoadingModeAccess {
public:
    virtual ~LoadingModeAccess() = default;
    virtual void SetLoadingScreen(const String& dialogName) = 0;
    virtual void SetStartupLoadingScreen(const String& dialogName) = 0;
};

} // namespace Ro3
