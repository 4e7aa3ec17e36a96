#pragma once
// A classic scene-file effect attached to triangle meshes and nodes: per-vertex
// colours, legacy textures and one texture-coordinate array per texture unit.
// Effects are not drawn directly: loaded scenes turn them into lockable
// effects, and a node that still carries one is drawn through the renderer's
// deferred list.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "core/scene/SharedArray.h"
#include "render/textures/Texture.h"

#include <cstdint>

namespace Ro3 {

class Effect : public SceneObject {
    RO3_DECLARE_RTTI
public:
    Effect();
    ~Effect() override;

    // A new effect of the same class with this one's contents.
    virtual Ptr<Effect> Clone() const;
    virtual bool IsSupported() const;
    // The target takes the colours, the word, and gets every texture and
    // coordinate array appended.
    virtual void CopyTo(Effect& target) const;

    ColorRGBArray* GetColorRGBs() const { return mColorRGBs.Get(); }
    void SetColorRGBs(ColorRGBArray* colors) { mColorRGBs = colors; }
    ColorRGBAArray* GetColorRGBAs() const { return mColorRGBAs.Get(); }
    void SetColorRGBAs(ColorRGBAArray* colors) { mColorRGBAs = colors; }
    // Legacy textures; entries that did not link (or linked an object of
    // another class) stay empty.
    int32_t GetTextureQuantity() const { return mTextures.GetQuantity(); }
    Texture* GetTexture(int32_t index) const;
    void AppendTexture(Texture* texture);
    int32_t GetUVQuantity() const { return mUVs.GetQuantity(); }
    Vector2fArray* GetUVs(int32_t index) const;
    void AppendUVs(Vector2fArray* uvs) { mUVs.Append(Ptr<Vector2fArray>(uvs)); }

    // Record after the scene-object part: references of the RGB and RGBA
    // colours, the texture count and one reference per texture, the
    // coordinate-array count and one reference per array.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Ptr<ColorRGBArray> mColorRGBs;
    Ptr<ColorRGBAArray> mColorRGBAs;
    Array<Ptr<Texture>> mTextures;
    Array<Ptr<Vector2fArray>> mUVs;
    // Copied by CopyTo; nothing else reads it.
    int32_t mWord;

    int32_t mTexturesToLink;
    int32_t mUVsToLink;
};

} // namespace Ro3
