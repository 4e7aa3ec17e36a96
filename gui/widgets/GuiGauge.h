#pragma once
// A gauge (tag gauge): an image that shows a value between a minimum and a
// maximum by cutting the picture to a fraction of its width or height (its
// texture cut with it, so the picture is not squeezed) or by turning it
// about its centre. Race HUDs use it for bars and dials.
#include "gui/widgets/GuiImage.h"
#include "render/LockableEffect.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GuiGauge : public GuiImage {
    RO3_DECLARE_RTTI
public:
    enum Direction : int32_t {
        DIRECTION_RIGHT = 0,
        DIRECTION_LEFT = 1,
        DIRECTION_UP = 2,
        DIRECTION_DOWN = 3,
        DIRECTION_ROTATE = 4,
        DIRECTION_ROTATE_CCW = 5
    };

    GuiGauge(GuiDialog* owner, TiXmlElement* xml);

    // Clamped to [minimum, maximum]; a linear gauge at exactly 0 is not drawn.
    virtual void SetValue(float value);
    virtual void SetMinimum(float minimum);
    virtual void SetMaximum(float maximum);
    virtual float GetValue() const { return mValue; }
    virtual float GetMinimum() const { return mMinimum; }
    virtual float GetMaximum() const { return mMaximum; }
    // Selects the part [a, c] x [b, d] of the picture's texture rectangle.
    virtual void SetTextureWindow(float a, float b, float c, float d);

    Ptr<Node> CreateSceneNode() override;

    int32_t GetDirection() const { return mDirection; }
    // The mesh the gauge transforms, or null.
    Spatial* GetQuadNode() const { return mQuad.Get(); }
    LockableEffect* GetWorkingEffect() const { return mWorkingEffect.Get(); }

protected:
    // Every layout step places the picture by the value.
    bool PlaceGaugePicture() override;

private:
    struct Window {
        int32_t channel;
        float umin, vmin, umax, vmax;
    };

    float mValue;
    int32_t mDirection;
    float mMinimum;
    float mMaximum;
    Ptr<Spatial> mQuad;
    // Turns the picture about its centre (rotating gauges only).
    Ptr<Node> mPivot;
    Ptr<LockableEffect> mSourceEffect;
    Ptr<LockableEffect> mWorkingEffect;
    std::vector<Window> mWindows;
};

} // namespace Ro3
