#pragma once
// What the renderer and the shader definitions ask of the shader manager: it
// loads a definition's programs or effect when the definition is first bound
// and releases them on unbinding and device loss. The platform system makes
// the one implementation and hands it to the renderer, which owns it from then
// on and gives it itself through Initialize.
namespace Ro3 {

class Renderer;
class ShaderDef;

class ShaderManager {
public:
    virtual ~ShaderManager();

    // Stores the renderer that owns the manager.
    virtual void Initialize(Renderer* renderer) = 0;
    // Registers the definition and loads what it names; false when it cannot.
    virtual bool LoadShaderDef(ShaderDef* definition) = 0;
    virtual void UnloadShaderDef(ShaderDef* definition) = 0;
    // Unloads every definition (device loss, the renderer's release).
    virtual void ReleaseAll() = 0;

protected:
    ShaderManager() = default;
};

} // namespace Ro3
