#pragma once
// What the renderer and the shader definitions ask of the shader manager: it
// loads a definition's programs or effect when the definition is first bound
// and releases them on unbinding and device loss, keeping the definitions it
// loaded in a list. The platform system makes the one implementation and hands
// it to the renderer, which owns it from then on and gives it itself through
// Initialize.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Renderer;
class ShaderDef;

class ShaderManager {
public:
    virtual ~ShaderManager();

    // Stores the renderer that owns the manager.
    virtual void Initialize(Renderer* renderer);
    // Registers the definition and loads what it names; false when the
    // definition ends up without the programs or the effect it names.
    virtual bool LoadShaderDef(ShaderDef* definition) = 0;
    // Drops the definition's programs or effect, clears its renderer and takes
    // it out of the list.
    virtual void UnloadShaderDef(ShaderDef* definition) = 0;
    // Called once per frame by whoever drives the manager; nothing to do yet.
    virtual void Update() = 0;
    // Whether the manager can serve the definition, and shaders at all.
    virtual bool IsSupported(ShaderDef* definition) = 0;
    virtual bool IsAvailable() = 0;
    // The definitions loaded, in the order they were added.
    virtual int32_t GetShaderCount() const;
    // The entry at the index, a negative index giving the first and one past
    // the end the last; null when the list is empty.
    virtual ShaderDef* GetShader(int32_t index) const;
    // Unloads every definition (device loss, the renderer's release) and
    // leaves the list empty; the definitions keep their parameter sets.
    virtual void ReleaseAll() = 0;
    // The file's whole content as text; empty on failure.
    virtual String LoadShader(const String& fileName) = 0;
    // Reads the shader replacements of the application's configuration.
    virtual void InitReplacements() = 0;

    // Appends the definition unless it is listed already.
    void AddShader(ShaderDef* definition);
    Renderer* GetRenderer() const { return mRenderer; }

protected:
    ShaderManager();

    // The first occurrence out of the list, the last entry moving into its
    // place; false when it was not listed.
    bool RemoveShader(ShaderDef* definition);

    Renderer* mRenderer;
    // Not counted: a definition takes itself out when it is destroyed.
    Array<ShaderDef*> mShaders;
};

} // namespace Ro3
