#pragma once
// What the application and the platform system ask of the GUI system. The GUI's
// own system class implements it; the platform system owns and deletes it.
class TiXmlElement;

namespace Ro3 {

class AppConfig;

class GuiSystemAccess {
public:
    virtual ~GuiSystemAccess() = default;
    // Reads colours, fonts and dialogs from the merged GUI root and copies the
    // configuration's replacement lists; false when the GUI cannot be set up.
    virtual bool Initialize(TiXmlElement* root, AppConfig* appConfig) = 0;
    // Re-reads colours, fonts and dialogs (developer reload).
    virtual void LoadXml(TiXmlElement* root) = 0;
    virtual void SetReplacements(AppConfig* appConfig) = 0;
    virtual void Update() = 0;
    virtual void Draw() = 0;
    virtual void SetDebugFramesVisible(bool visible) = 0;
    // While on, every GUI stack skips its drawing.
    virtual bool GetDrawingOff() const = 0;
    virtual void SetDrawingOff(bool off) = 0;
    virtual bool GetDeveloperFlag() const = 0;
    virtual void SetDeveloperFlag(bool on) = 0;
    // Rebuilds the GUI camera from the platform system's size after a display-mode change.
    virtual void SetupCamera() = 0;
};

} // namespace Ro3
