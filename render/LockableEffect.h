#pragma once
// The effect a lockable geometry draws with: its own vertex data (texture
// coordinates, colours) beside the geometry's positions, a list of textures
// with one coordinate transform each, an optional shader definition and an
// enabled flag. A geometry keeps a list of them and, when bound, draws with
// the first one the renderer supports.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "render/RendererHold.h"
#include "render/TextureTransform.h"
#include "render/shaders/ShaderDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/Texture.h"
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
    // Converts a scene-file effect: named like it, one texture made from each
    // of its legacy textures (identity transform of dimension 0), and vertex
    // data of its own named like it followed by "-eVI" holding its colours
    // (one packed colour element, the RGBA array when it has one, else the RGB
    // array) and one element of two floats per texture-coordinate array
    // (usage index = the array's place), all with the given buffer hint. The
    // vertex count is the last array's; a shorter array fills only its own
    // length. The data is shared when every source array is. No shader
    // definition.
    LockableEffect(const Effect& effect, int32_t hint);
    // Leaves the bound-effect list of the renderer that bound it (the current
    // renderer's when none did; none once that renderer is gone).
    ~LockableEffect() override;

    // A new default effect filled by CopyTo.
    virtual Ptr<LockableEffect> Clone() const;
    // Binds every texture through the renderer's texture manager and the
    // shader definition to the renderer, which is remembered; an effect bound
    // to another renderer before leaves that one's bound-effect list.
    virtual void Bind(Renderer* renderer);
    // With the renderer that bound it (the current one when none did; nothing
    // once that renderer is gone): unbinds every texture from its texture
    // manager and the shader definition, drops the hardware copy of the
    // vertex data and leaves the bound-effect list.
    virtual void Unbind();
    // The target takes the vertex data and the shader definition and gets
    // every texture appended; transforms and the enabled flag stay its own.
    virtual void CopyTo(LockableEffect& target) const;
    // Same texture count with every texture matched by its own texture of the
    // other effect, the same object or one LTexture::IsEqual accepts (in any
    // order; a repeated texture needs as many matches), equal shader definitions
    // (or none on both) and vertex data with equal declarations (or none on
    // both).
    virtual bool IsEqual(const LockableEffect* other) const;

    VertexInterface* GetVertexData() const { return mVertexData.Get(); }
    void SetVertexData(VertexInterface* vertexData) { mVertexData = vertexData; }
    ShaderDef* GetShaderDef() const { return mShaderDef.Get(); }
    // Where the shader definition's pointer lies, for the renderer to ask the cache for it early.
    const void* GetShaderDefAddress() const { return &mShaderDef; }
    void SetShaderDef(ShaderDef* definition) { mShaderDef = definition; }
    // True when the shader definition is a program pair with both programs
    // loaded, or an effect file whose effect found a valid technique.
    bool HasValidShader() const;
    // True only for the second case.
    bool HasShaderEffect() const;
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }

    // Textures in unit order; an entry whose stored reference did not link
    // stays empty (null).
    int32_t GetTextureQuantity() const { return mTextures.GetQuantity(); }
    LTexture* GetTexture(int32_t index) const;
    // Appends the texture (counted) with the identity transform of dimension 0.
    void AppendTexture(LTexture* texture);
    // Puts a texture into an existing place; an index outside the list is
    // ignored (false).
    bool SetTexture(int32_t index, LTexture* texture);
    // Transforms by texture index. Textures appended by CopyTo have none: the
    // count may be below the texture count, and a missing one is null.
    int32_t GetTextureTransformQuantity() const { return mTransforms.GetQuantity(); }
    const TextureTransform* GetTextureTransform(int32_t index) const;
    void SetTextureTransform(int32_t index, const TextureTransform& transform);

    // Record after the scene-object part: the vertex data's and the shader
    // definition's references, int32 texture count and per texture its
    // reference, rotation, translation, scale and dimension, and from version
    // 1.9 the enabled flag as one byte. Files before 1.8 reference legacy
    // textures, converted when the file has been linked.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Puts a texture made from each pending legacy texture into its empty
    // slot.
    void OnLinked() override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void ConvertVertexData(const Effect& effect, int32_t hint);

    // Legacy textures of an old file by texture slot, until the file is linked.
    Array<Ptr<Texture>> mPendingLegacy;
    Array<Ptr<LTexture>> mTextures;
    Array<TextureTransform> mTransforms;
    Ptr<VertexInterface> mVertexData;
    Ptr<ShaderDef> mShaderDef;
    bool mEnabled;
    RendererHold mRenderer;
    // Between load and link: the number of texture records read; their
    // transforms wait in mTransforms.
    int32_t mTexturesToLink;
};

} // namespace Ro3
