#pragma once
// A picture (tag img): a scene object of the GUI scenes looked up by name,
// sized to the layout in one of four stretch modes (off: the picture's own
// aspect; height: as high as the layout gives; deform: as high as the layout
// gives with borders of a fixed size; width: the height from the template and
// the width from the aspect), optionally colourised, greyed, or switched to
// one cell of a texture atlas. The base of the gauge.
#include "gui/elements/GuiElement.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GuiImage : public GuiElement {
    RO3_DECLARE_RTTI
public:
    enum Stretch : int32_t { STRETCH_OFF = 0, STRETCH_HEIGHT = 1, STRETCH_DEFORM = 2, STRETCH_WIDTH = 3 };

    GuiImage(GuiDialog* owner, TiXmlElement* xml);
    ~GuiImage() override;

    // The colour tints the picture through its material; any colour but white
    // makes the textures modulate with it.
    virtual void SetColor(const ColorRGBA& color);
    // Shows another picture (nothing when it is the one shown).
    virtual void SetSource(const String& name);
    // Maps the picture's coordinates into one cell of an atlas of columns x
    // rows (cells counted row by row); quad < 0 maps every vertex, else the
    // four of that quad. False, nothing changed, for a cell outside the grid
    // or a picture without a textured mesh.
    virtual bool SetTextureCell(int32_t index, int32_t columns, int32_t rows, int32_t quad);
    virtual const String& GetSource() const { return mSource; }
    virtual void SetGreyed(bool greyed);
    // A negative width is ignored.
    virtual void SetWidth(float width);

    float ScaleWidth(float factor) override;
    bool ExpandHeight(float h) override;
    bool OnGuiEvent(Event* event) override;
    Ptr<Node> CreateSceneNode() override;

    // Deform mode: moves the picture's vertices so that its corners keep the
    // size of the deform border and only the middle stretches. The border
    // rule is taken over the picture's own extent, and each call starts from
    // the positions the picture had before the first.
    virtual void StretchPicture();

    // Whether the picture may be drawn at any shape: a plain colour (no
    // texture), or a frame cut into a grid (vertices inside its extent)
    // shown in deform mode, whose corners keep their size while only its
    // middle stretches. A textured picture of one quad (an icon, a flag)
    // drawn at another shape than its own is drawn out of its shape.
    bool TakesAnyShape() const;
    int32_t GetStretch() const { return mStretch; }
    const ColorRGBA& GetImageColor() const { return mColor; }
    float GetImageAspect() const { return mImageAspect; }
    float GetDeform() const { return mDeform; }
    float GetScale() const { return mScale; }
    // The picture shown (the first child of the looked-up node), or null.
    Spatial* GetPicture() const { return mPicture.Get(); }

protected:
    // Material and texture blending for the colour.
    void ApplyColor(Spatial* picture);
    // The picture's scale and centring offset for the current size.
    void PlacePicture();
    // A kind of image that places its picture itself does so here; true when it did.
    virtual bool PlaceGaugePicture() { return false; }
    // imageAspect when above 0, else the element's aspect.
    float EffectiveAspect() const;

private:
    String mSource;
    int32_t mStretch;
    ColorRGBA mColor;
    float mImageAspect;
    float mDeform;
    float mScale;
    Ptr<Spatial> mPicture;
    // The deformed geometry's vertex positions (x, y) before its first deform.
    const Spatial* mRestOf;
    std::vector<float> mRestPositions;
};

} // namespace Ro3
