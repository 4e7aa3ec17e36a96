#pragma once
// The effect a lockable geometry draws with: its own vertex data (texture
// coordinates, colours) beside the geometry's positions, an optional shader
// definition and an enabled flag. A geometry keeps a list of them and, when
// bound, draws with the first one the renderer supports.
//
// Textures and their transforms arrive with the texture classes: until then
// an effect holds none, and texture records found in a file are read past.
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "render/shaders/ShaderDef.h"
#include "scene/geometry/VertexInterface.h"

#include <cstdint>

namespace Ro3 {

class Effect;
class Renderer;

class LockableEffect : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // One texture record of the stored format: reference, rotation (nine
    // floats), translation, scale (three each) and the dimension word.
    static constexpr int32_t TEXTURE_RECORD_BYTES = 68;

    LockableEffect();
    // Both held counted; either may be null.
    LockableEffect(VertexInterface* vertexData, ShaderDef* shaderDefinition);
    // Converts a scene-file effect: named like it, with vertex data of its own
    // named like it followed by "-eVI" holding its colours (one packed colour
    // element, the RGBA array when it has one, else the RGB array) and one
    // element of two floats per texture-coordinate array (usage index = the
    // array's place), all with the given buffer hint. The vertex count is the
    // last array's; a shorter array fills only its own length. The data is
    // shared when every source array is. No shader definition. The effect's
    // legacy textures are not taken over here.
    LockableEffect(const Effect& effect, int32_t hint);
    // Leaves the current renderer's bound-effect list.
    ~LockableEffect() override;

    // A new default effect filled by CopyTo.
    virtual Ptr<LockableEffect> Clone() const;
    // Binds the shader definition to the renderer when there is one.
    virtual void Bind(Renderer* renderer);
    // With a current renderer: unbinds the shader definition, drops the
    // hardware copy of the vertex data and leaves the bound-effect list.
    virtual void Unbind();
    // The target takes the vertex data and the shader definition.
    virtual void CopyTo(LockableEffect& target) const;
    // Same texture count, equal shader definitions (or none on both) and
    // vertex data with equal declarations (or none on both).
    virtual bool IsEqual(const LockableEffect* other) const;

    VertexInterface* GetVertexData() const { return mVertexData.Get(); }
    void SetVertexData(VertexInterface* vertexData) { mVertexData = vertexData; }
    ShaderDef* GetShaderDef() const { return mShaderDef.Get(); }
    // Where the shader definition's pointer lies, for the renderer to ask the cache for it early.
    const void* GetShaderDefAddress() const { return &mShaderDef; }
    void SetShaderDef(ShaderDef* definition) { mShaderDef = definition; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    int32_t GetTextureQuantity() const { return 0; }

    // Record after the scene-object part: the vertex data's and the shader
    // definition's references, int32 texture count and one texture record
    // each, and from version 1.9 the enabled flag as one byte.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void ConvertVertexData(const Effect& effect, int32_t hint);

    Ptr<VertexInterface> mVertexData;
    Ptr<ShaderDef> mShaderDef;
    bool mEnabled;
    int32_t mTexturesToSkip;
};

} // namespace Ro3
