#pragma once
// A scene-file effect that names a vertex and a pixel shader object. It is
// loaded, saved and copied with scenes, but nothing draws with it: converting
// a scene to lockable meshes drops shader effects.
#include "render/Effect.h"

namespace Ro3 {

class ShaderEffect : public Effect {
    RO3_DECLARE_RTTI
public:
    ShaderEffect();
    ~ShaderEffect() override;

    // A shader effect target also takes both shaders.
    void CopyTo(Effect& target) const override;

    // Shader objects are scene objects of the shader classes; either may be empty.
    SceneObject* GetVertexShader() const { return mVertexShader.Get(); }
    void SetVertexShader(SceneObject* shader) { mVertexShader = shader; }
    SceneObject* GetPixelShader() const { return mPixelShader.Get(); }
    void SetPixelShader(SceneObject* shader) { mPixelShader = shader; }

    // Record: the effect's, then the references of the vertex and the pixel
    // shader. A linked object that is no shader leaves its slot empty, logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<SceneObject> mVertexShader;
    Ptr<SceneObject> mPixelShader;
};

} // namespace Ro3
