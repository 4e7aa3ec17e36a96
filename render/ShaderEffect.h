#pragma once
// A scene-file effect that names a vertex and a pixel shader object. It is
// loaded, saved and copied with scenes, but nothing draws with it: converting
// a scene to lockable meshes drops shader effects.
#include "render/Effect.h"
#include "render/shaders/Shader.h"

namespace Ro3 {

class ShaderEffect : public Effect {
    RO3_DECLARE_RTTI
public:
    ShaderEffect();
    ~ShaderEffect() override;

    // A shader effect target also takes both shaders.
    void CopyTo(Effect& target) const override;

    // Either may be empty.
    Shader* GetVertexShader() const { return mVertexShader.Get(); }
    void SetVertexShader(Shader* shader) { mVertexShader = shader; }
    Shader* GetPixelShader() const { return mPixelShader.Get(); }
    void SetPixelShader(Shader* shader) { mPixelShader = shader; }

    // Record: the effect's, then the references of the vertex and the pixel
    // shader. A linked object that is no shader leaves its slot empty, logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<Shader> mVertexShader;
    Ptr<Shader> mPixelShader;
};

} // namespace Ro3
