/*
 * Draws a value as a bar or a dial by changing the transform of the picture's first leaf, mQuad.
 * CreateSceneNode prepares one of two set-ups: a pivot for the turning directions, or a cloned
 * effect with recorded texture rectangles for the bars. SetValue turns the value into scale,
 * offset, rotation and texture window, and layout reaches it through PlaceGaugePicture. Until
 * mQuad and the scene node exist, SetValue only stores the clamped value.
 */
#include "gui/widgets/GuiGauge.h"

#include "app/system/System.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiGauge, "Ro3.GuiGauge", GuiImage);

namespace {

const char* const kDirections[] = {"right", "left", "up", "down", "rotate", "rotateCCW"};
constexpr float kTwoPi = 6.28318530717958647692f;

// Where a coordinate lies within [low, high], 0 for an empty span.
float Fraction(float value, float low, float high) { return high != low ? (value - low) / (high - low) : 0.0f; }

} // namespace

GuiGauge::GuiGauge(GuiDialog* owner, TiXmlElement* xml)
    : GuiImage(owner, xml), mValue(1.0f), mDirection(DIRECTION_RIGHT), mMinimum(0.0f), mMaximum(1.0f)
{
    GuiAttributeReader* reader = GetAttributeReader();
    if (reader == nullptr)
        return;
    reader->ReadEnum(&mDirection, "direction", kDirections, 6, false, DIRECTION_RIGHT);
    reader->ReadFloat(&mMinimum, "min", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mMaximum, "max", false, -FLT_MAX, FLT_MAX);
    mMinimum = FiniteOr(mMinimum, 0.0f);
    mMaximum = FiniteOr(mMaximum, 1.0f);
    if (mMaximum < mMinimum)
        reader->ReportError("Min > Max", "min");
    reader->ReadFloat(&mValue, "value", false, mMinimum, std::max(mMinimum, mMaximum));
    // With the limits reversed the range collapses to the minimum: min 5 and max 2 give a value of
    // 5.
    mValue = ClampFinite(FiniteOr(mValue, mMinimum), mMinimum, std::max(mMinimum, mMaximum));
}

Ptr<Node> GuiGauge::CreateSceneNode()
{
    Ptr<Node> node = GuiImage::CreateSceneNode();
    // The base call has already copied the picture's aspect into mImageAspect if the attributes
    // gave none, so the layout still follows the picture's shape after this reset.
    SetAspect(1.0f);
    mQuad = FindFirstLeaf(GetPicture());
    if (!mQuad)
        return node;
    if (mDirection == DIRECTION_ROTATE || mDirection == DIRECTION_ROTATE_CCW) {
        // The picture hangs below a pivot at its centre, so that turning the
        // pivot turns the picture about its centre.
        Ptr<Spatial> picture(GetPicture());
        mPivot = new Node(1, 1);
        mPivot->SetName("gaugePivot");
        node->ReplaceChild(picture.Get(), mPivot.Get());
        mPivot->AttachChild(picture.Get());
        // A turning gauge shows its whole texture, so it gets no working effect and
        // SetTextureWindow returns at once for it.
        return node;
    }
    LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(mQuad.Get());
    if (geometry == nullptr || geometry->GetEffects().GetQuantity() == 0)
        return node;
    // Kept as the unmodified reference: each cut is computed from its coordinates, so successive
    // cuts do not add up.
    mSourceEffect = geometry->GetEffects()[0];
    // The working effect shares the textures and has coordinates of its own.
    mWorkingEffect = mSourceEffect->Clone();
    if (!mWorkingEffect)
        return node;
    if (VertexInterface* data = mSourceEffect->GetVertexData()) {
        Ptr<Object> copy = data->Copy();
        mWorkingEffect->SetVertexData(dynamic_cast<VertexInterface*>(copy.Get()));
    }
    for (int32_t channel : TextureChannels(mSourceEffect.Get())) {
        const std::vector<Vector2f> uv = ReadTextureCoordinates(mSourceEffect.Get(), channel);
        if (uv.empty())
            continue;
        // The bounds start inverted so that the first coordinate replaces all four. The result is
        // the rectangle the picture uses, which may be just a part of the texture.
        Window window{channel, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const Vector2f& c : uv) {
            window.umin = std::min(window.umin, c.x);
            window.vmin = std::min(window.vmin, c.y);
            window.umax = std::max(window.umax, c.x);
            window.vmax = std::max(window.vmax, c.y);
        }
        mWindows.push_back(window);
    }
    geometry->RemoveAllEffects();
    geometry->AttachEffect(mWorkingEffect.Get());
    if (System* system = GetSystem())
        geometry->Bind(system->GetRenderer(), nullptr);
    return node;
}

void GuiGauge::SetValue(float value)
{
    value = FiniteOr(value, mMinimum);
    mValue = value < mMinimum ? mMinimum : value > mMaximum ? mMaximum : value;
    Node* node = GetSceneNode();
    if (!mQuad || node == nullptr)
        return;
    // Relies on the enum's order: the four bar directions are 0 to 3, the two turning ones 4 and
    // 5.
    const bool linear = mDirection <= DIRECTION_DOWN;
    node->SetForceCull(linear && mValue == 0.0f);
    if (linear && mValue == 0.0f)
        return;
    // A value of 50 between 0 and 200 gives 0.25. Equal limits give 0 instead of a division by
    // zero.
    const float f = mMaximum > mMinimum ? (mValue - mMinimum) / (mMaximum - mMinimum) : 0.0f;
    const float w = GetWidth();
    const float h = GetHeight();
    Transform& local = mQuad->GetLocal();
    switch (mDirection) {
    // With f = 0.25 and w = 0.8 the quad is 0.2 wide and shows the first quarter of the texture.
    case DIRECTION_RIGHT:
        local.SetScale(Vector3f(f * w, h, 1.0f));
        local.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
        SetTextureWindow(0.0f, 0.0f, f, 1.0f);
        break;
    // The offset keeps the far edge in place: for f = 0.25 and w = 0.8 the quad starts at 0.6,
    // ends at 0.8 and shows the texture from 0.75 to 1.
    case DIRECTION_LEFT:
        local.SetScale(Vector3f(f * w, h, 1.0f));
        local.SetTranslate(Vector3f((1.0f - f) * w, 0.0f, 0.0f));
        SetTextureWindow(1.0f - f, 0.0f, 1.0f, 1.0f);
        break;
    case DIRECTION_UP:
        local.SetScale(Vector3f(w, f * h, 1.0f));
        local.SetTranslate(Vector3f(0.0f, (1.0f - f) * h, 0.0f));
        SetTextureWindow(0.0f, 1.0f - f, 1.0f, 1.0f);
        break;
    case DIRECTION_DOWN:
        local.SetScale(Vector3f(w, f * h, 1.0f));
        local.SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
        SetTextureWindow(0.0f, 0.0f, 1.0f, f);
        break;
    default: {
        // The picture is centred on the pivot, the pivot on the element.
        local.SetScale(Vector3f(w, h, 1.0f));
        local.SetTranslate(Vector3f(-0.5f * w, -0.5f * h, 0.0f));
        if (mPivot) {
            // Reversing the axis reverses the turn. The full range is one full turn, so f = 0.25
            // is a quarter turn.
            const float sign = mDirection == DIRECTION_ROTATE ? 1.0f : -1.0f;
            mPivot->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0.0f, 0.0f, sign), kTwoPi * f));
            mPivot->GetLocal().SetTranslate(Vector3f(0.5f * w, 0.5f * h, 0.0f));
        }
        break;
    }
    }
}

void GuiGauge::SetMinimum(float minimum)
{
    minimum = FiniteOr(minimum, mMinimum);
    // The limits are settled before SetValue clamps against them. A minimum of 5 over a maximum of
    // 3 moves both to 5, which keeps the range from being inverted.
    mMinimum = minimum;
    if (minimum > mMaximum)
        mMaximum = minimum;
    if (minimum > mValue)
        SetValue(minimum);
}

void GuiGauge::SetMaximum(float maximum)
{
    maximum = FiniteOr(maximum, mMaximum);
    mMaximum = maximum;
    // Mirrors SetMinimum: a maximum below the minimum pulls the minimum down with it.
    if (maximum < mMinimum)
        mMinimum = maximum;
    if (maximum < mValue)
        SetValue(maximum);
}

void GuiGauge::SetTextureWindow(float a, float b, float c, float d)
{
    if (!mWorkingEffect || !mSourceEffect)
        return;
    for (const Window& window : mWindows) {
        std::vector<Vector2f> uv = ReadTextureCoordinates(mSourceEffect.Get(), window.channel);
        for (Vector2f& t : uv) {
            const float fu = Fraction(t.x, window.umin, window.umax);
            const float fv = Fraction(t.y, window.vmin, window.vmax);
            // In a rectangle from 0.5 to 1, cutting to [0, 0.25] moves u = 1 to 0.5 + 0.5 * 0.25 =
            // 0.625, so the cut stays inside the picture's own part of the texture.
            t.x = window.umin + (window.umax - window.umin) * (a + (c - a) * fu);
            t.y = window.vmin + (window.vmax - window.vmin) * (b + (d - b) * fv);
        }
        WriteTextureCoordinates(mWorkingEffect.Get(), window.channel, uv);
    }
}

bool GuiGauge::PlaceGaugePicture()
{
    // Still null while the base class builds the scene node; false then lets the base place the
    // picture itself.
    if (!mQuad)
        return false;
    // The quad's scale depends on the element's size, so the unchanged value has to be applied
    // again after each layout step.
    SetValue(mValue);
    return true;
}

} // namespace Ro3
