#pragma once
// The composed texture of one part of a skier's dress: every pixel starts from
// a base colour, is blended towards a mask colour by a grey-scale mask, and is
// covered by a detail image and an overlay image (through their alpha when
// they have one). The detail decides the size; every mip level is composed
// from the same levels of the sources, so distant skiers keep their colours.
// The sources are pictures of the content: one whose size or pixel format does
// not fit is left out (logged), never read past its bytes.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "render/images/DynamicImageDefinition.h"
#include "render/images/Image.h"
#include "render/states/MaterialState.h"

#include <cstdint>

namespace Ro3 {

class DressTextureDefinition : public DynamicImageDefinition {
    RO3_DECLARE_RTTI
public:
    // The size of the blank image made without a detail.
    static constexpr int32_t BLANK_SIZE = 64;
    // The largest detail edge composed; larger content is refused.
    static constexpr int32_t MAX_SIZE = 4096;

    // No images, no base colour, mask colour (0, 0, 0, 0), dirty.
    DressTextureDefinition();
    ~DressTextureDefinition() override;

    // The composed image (see the .cpp for the per-channel rule): an RGBA
    // image with a full mip chain of the detail's size; without a usable
    // detail a blank 64 x 64 one.
    virtual Ptr<Image> CreateImage();
    virtual bool IsDirty() const { return mDirty; }

    Ptr<Image> GetImage() override { return CreateImage(); }
    bool LoadsInBackground() const override { return false; }

    // The base colour is the material's diffuse colour; none gives black.
    void SetBaseColor(MaterialState* material) { mBaseColor = material; }
    MaterialState* GetBaseColor() const { return mBaseColor.Get(); }
    void SetMaskColor(const ColorRGBA& color) { mMaskColor = color; }
    const ColorRGBA& GetMaskColor() const { return mMaskColor; }
    void SetMask(Image* image) { mMask = image; }
    void SetDetail(Image* image) { mDetail = image; }
    void SetOverlay(Image* image) { mOverlay = image; }
    Image* GetMask() const { return mMask.Get(); }
    Image* GetDetail() const { return mDetail.Get(); }
    Image* GetOverlay() const { return mOverlay.Get(); }
    void SetDirty(bool dirty) { mDirty = dirty; }

private:
    Ptr<MaterialState> mBaseColor;
    ColorRGBA mMaskColor;
    Ptr<Image> mMask;
    Ptr<Image> mDetail;
    Ptr<Image> mOverlay;
    bool mDirty;
};

} // namespace Ro3
