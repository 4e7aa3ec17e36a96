/*
 * Shows one picture of the GUI scenes inside a layout element and fits it to that element's size.
 * The constructor reads the attributes; CreateSceneNode then makes the node and lets SetSource
 * fetch, colour and place the picture. A layout step sets the size by the stretch mode and calls
 * PlacePicture, which a derived class can take over through PlaceGaugePicture. In deform mode the
 * completed layout also moves the mesh's vertices, starting from remembered rest positions.
 * Without a scene node, SetSource and SetColor only record their values.
 */
#include "gui/widgets/GuiImage.h"

#include "core/system/LogCategories.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/system/GuiFunctions.h"
#include "app/system/System.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "render/states/MaterialState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiImage, "Ro3.GuiImage", GuiElement);

namespace {

const char* const kStretchModes[] = {"off", "height", "deform", "width"};
const ColorRGBA kImageWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool IsWhite(const ColorRGBA& c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; }

// The corner regions keep the size k, the middle stretches.
float DeformCoordinate(float v, float k)
{
    // With k = 0.1, 0.25 moves to 0.025 and 0.75 to 0.975, while the narrow band around 0.5 stays
    // where it is.
    if (v < 0.49f)
        return v * k;
    if (v > 0.51f)
        return 1.0f - k * (1.0f - v);
    return v;
}

} // namespace

GuiImage::GuiImage(GuiDialog* owner, TiXmlElement* xml)
    : GuiElement(owner, xml), mSource(), mStretch(STRETCH_OFF), mColor(kImageWhite), mImageAspect(0.0f), mDeform(0.1f),
      mScale(1.0f), mPicture(), mRestOf(nullptr)
{
    // Read before the attributes, so the configured value is the default that a "deform" attribute
    // replaces.
    if (GuiSystem* gui = GetGuiSystem())
        mDeform = gui->GetConfigFloat("imageDeform", 0.1f);
    GuiAttributeReader* reader = GetAttributeReader();
    if (reader == nullptr)
        return;
    reader->ReadString(&mSource, "src", true);
    reader->ReadEnum(&mStretch, "stretch", kStretchModes, 4, false, STRETCH_OFF);
    // The side left at 0 is the one derived from the aspect: the height normally, the width in
    // width mode.
    float width = mStretch == STRETCH_WIDTH ? 0.0f : 1.0f;
    float height = mStretch == STRETCH_WIDTH ? 1.0f : 0.0f;
    reader->ReadFloat(&width, "width", false, 0.0f, 1.0f);
    reader->ReadFloat(&height, "height", false, 0.0f, 1.0f);
    width = ClampFinite(width, 0.0f, 1.0f);
    height = ClampFinite(height, 0.0f, 1.0f);
    String colorName("white");
    if (reader->ReadString(&colorName, "color", false)) {
        if (GuiSystem* gui = GetGuiSystem())
            gui->GetColor(mColor, colorName, nullptr);
    }
    float aspect = 0.0f;
    reader->ReadFloat(&aspect, "aspect", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mDeform, "deform", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mScale, "scale", false, -FLT_MAX, FLT_MAX);
    aspect = FiniteOr(aspect, 0.0f);
    mDeform = FiniteOr(mDeform, 0.1f);
    mScale = FiniteOr(mScale, 1.0f);
    // Only width mode takes its size from these two numbers; in the other modes they serve just
    // the aspect below.
    if (mStretch == STRETCH_WIDTH) {
        SetRequestedWidth(width);
        SetRequestedHeight(height);
        SetSize(width, height);
    }
    // An explicit aspect wins over the ratio of the sides; 0.5 by 0.25 gives 2. With neither,
    // mImageAspect stays 0 and CreateSceneNode fills it from the picture.
    if (aspect > 0.0f)
        mImageAspect = aspect;
    else if (width > 0.0f && height > 0.0f)
        mImageAspect = width / height;
}

GuiImage::~GuiImage()
{
    // The scene node is reference counted and can outlive the element, so the picture is taken out
    // of it explicitly.
    if (mPicture)
        mPicture->DetachFromParent();
}

Ptr<Node> GuiImage::CreateSceneNode()
{
    Ptr<Node> node = GuiElement::CreateSceneNode();
    node->SetName(String("<image id=\"") + GetId() + "\">");
    // The node must be the element's while the picture is attached to it.
    SetSceneNode(node.Get());
    // Clearing mSource gets past the same-name shortcut in SetSource, so building the node again
    // moves the picture to the new node. The local copy keeps the name meanwhile.
    const String source = mSource;
    mSource = String();
    SetSource(source);
    // Written as a negated test so that NaN is replaced as well.
    if (!(GetAspect() > 0.0f))
        SetAspect(1.0f);
    if (!(mImageAspect > 0.0f))
        mImageAspect = GetAspect();
    CreateDebugFrame(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    return node;
}

void GuiImage::SetSource(const String& name)
{
    Node* node = GetSceneNode();
    if (mPicture) {
        if (name == mSource && node != nullptr)
            return;
        // The rest positions go together with the picture: StretchPicture recognises a mesh by its
        // pointer and must not apply old positions to a new one.
        mPicture->DetachFromParent();
        mPicture = nullptr;
        mRestOf = nullptr;
        mRestPositions.clear();
    }
    mSource = name;
    // The name alone is enough for now; CreateSceneNode passes it in again once there is a node.
    if (node == nullptr)
        return;
    Vector3f extent(0.0f, 0.0f, 0.0f);
    GuiSystem* gui = GetGuiSystem();
    Ptr<Node> found = gui != nullptr ? gui->GetElementSceneObject(mSource, this) : Ptr<Node>();
    if (found) {
        // Measured before the first child is moved out of the found node. Only that child becomes
        // the picture.
        ComputeSceneSize(found.Get(), extent);
        Spatial* first = found->GetQuantity() > 0 ? found->GetChild(0) : nullptr;
        if (first != nullptr) {
            mPicture = first;
            node->AttachChild(first);
            ApplyColor(first);
        } else {
            LogWarningTo(gLogGui, "GuiImage: Node (\"%s\") has no children", mSource.GetText());
        }
        node->UpdateRS();
        if (System* system = GetSystem())
            node->Bind(system->GetRenderer(), nullptr);
    } else {
        // The extent stays zero here, so the aspect falls back to 1 and the element can still be
        // laid out without a picture.
        LogWarningTo(gLogGui, "Image not found (src=\"%s\")", mSource.GetText());
    }
    // A flat picture (no height) would divide by zero: it counts as square.
    SetAspect(extent.y > 0.0f ? std::max(extent.x, 1.0f) / extent.y : 1.0f);
    // Comes last because the placement uses the aspect just set.
    PlacePicture();
}

void GuiImage::ApplyColor(Spatial* picture)
{
    if (picture == nullptr)
        return;
    // A state of its own: copies of one picture share the scene's states,
    // and one image's colour must not reach the others.
    Ptr<MaterialState> material = MakeAmbientMaterial(mColor);
    picture->SetGlobalState(material.Get());
    // A tint shows on a textured picture only if the texture is multiplied by the material's
    // colour, hence the modulate mode below. White would change nothing, so the textures are left
    // as they are.
    if (IsWhite(mColor))
        return;
    LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(FindFirstLeaf(picture));
    if (geometry == nullptr)
        return;
    if (geometry->GetEffects().GetQuantity() == 0) {
        LogWarningTo(gLogGui, "GuiImage(%s) effect missing for colorizing", mSource.GetText());
        return;
    }
    for (int32_t e = 0; e < geometry->GetEffects().GetQuantity(); ++e) {
        LockableEffect* effect = geometry->GetEffects()[e].Get();
        for (int32_t t = 0; effect != nullptr && t < effect->GetTextureQuantity(); ++t) {
            LTexture* texture = effect->GetTexture(t);
            if (texture == nullptr)
                continue;
            if (BlendParams* blend = texture->AcquireBlendParamsLock()) {
                blend->ApplyMode = BlendParams::AM_MODULATE;
                texture->ReleaseBlendParamsLock();
            }
        }
    }
}

void GuiImage::SetColor(const ColorRGBA& color)
{
    mColor = color;
    ApplyColor(mPicture.Get());
    // Lets the new material state reach the geometry. Without a node there is no picture to
    // update, and SetSource applies the stored colour later.
    if (Node* node = GetSceneNode())
        node->UpdateRS();
}

void GuiImage::SetGreyed(bool greyed)
{
    // mColor is left alone, so the image's own colour is still known when the greying ends.
    if (greyed)
        SetMaterialColor(ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f), 0.0f, 7.5f);
    else
        UpdateSceneNode();
}

void GuiImage::SetWidth(float width)
{
    // The negated comparison refuses NaN along with negative widths, and the second test refuses
    // infinity; 0 is accepted.
    if (!(width >= 0.0f) || !std::isfinite(width))
        return;
    SetSize(width, GetHeight());
    if (mPicture)
        mPicture->GetLocal().SetScale(
            Vector3f(width * mScale, GetAspect() * GetHeight() * mScale, mScale));
}

// The aspect the layout uses: the one from the attributes if positive, else the picture's own.
// PlacePicture uses the picture's own, since it has to undo the mesh's real proportions.
float GuiImage::EffectiveAspect() const { return mImageAspect > 0.0f ? mImageAspect : GetAspect(); }

void GuiImage::PlacePicture()
{
    // A gauge that has its quad places it by its value; the scale and offset below would overwrite
    // that.
    if (PlaceGaugePicture())
        return;
    if (!mPicture)
        return;
    const float w = GetWidth();
    const float h = GetHeight();
    const float aspect = GetAspect();
    // Multiplying by the aspect cancels the mesh's own proportions. A picture 1 wide and 0.25 high
    // has aspect 4; for an element height of 0.1 the scale is 0.4, and 0.25 * 0.4 is 0.1 again.
    mPicture->GetLocal().SetScale(Vector3f(mScale * w, mScale * aspect * h, mScale));
    // Half of what the scale leaves free. Across, mScale 0.8 and w = 0.5 give a picture 0.4 wide,
    // shifted by 0.05.
    const float u = (1.0f - mScale) / 2.0f;
    mPicture->GetLocal().SetTranslate(Vector3f(u * w, u * aspect * h, 0.0f));
}

float GuiImage::ScaleWidth(float factor)
{
    SnapToPixels();
    float width = GetUnscaledWidth() * factor;
    float height = GetHeight();
    float a = EffectiveAspect();
    if (!(a > 0.0f))
        a = 1.0f;
    switch (mStretch) {
    // The width leads: 0.5 at aspect 2 gives a height of 0.25.
    case STRETCH_OFF:
        height = width / a;
        break;
    // The height leads: factor 0.5, requested height 0.4 and aspect 2 give a height of 0.2 and a
    // width of 0.4.
    case STRETCH_WIDTH:
        height = factor * GetRequestedHeight();
        width = a * height;
        break;
    // Height and deform modes ignore the aspect and fill the parent's height. The current height
    // is part of the maximum, so this step does not shrink the image.
    default: {
        float minimum = GetPixelHeight();
        if (GuiElement* parent = GetParent())
            minimum = std::max(minimum, parent->GetHeight());
        height = std::max(height, minimum);
        break;
    }
    }
    SetSize(width, height);
    PlacePicture();
    return height;
}

bool GuiImage::ExpandHeight(float h)
{
    bool grown = false;
    // With stretching off the height is tied to the width, so the image refuses to grow and
    // returns false.
    if (mStretch != STRETCH_OFF) {
        grown = GuiElement::ExpandHeight(h);
        // In width mode the width has to follow the new height to keep the aspect.
        if (mStretch == STRETCH_WIDTH) {
            float a = EffectiveAspect();
            SetSize((a > 0.0f ? a : 1.0f) * GetHeight(), GetHeight());
        }
    }
    PlacePicture();
    return grown;
}

bool GuiImage::OnGuiEvent(Event* event)
{
    // Deforming waits for the completed layout because the border sizes depend on the final width
    // and height.
    if (event != nullptr && event->IsDerived(GuiEventLayoutComplete::TYPE) && mStretch == STRETCH_DEFORM)
        StretchPicture();
    return GuiElement::OnGuiEvent(event);
}

void GuiImage::StretchPicture()
{
    LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(FindFirstLeaf(mPicture.Get()));
    if (geometry == nullptr)
        return;
    const float w = GetWidth();
    const float h = GetHeight();
    // A zero height becomes the largest ratio, so it is reported below. The two messages do not
    // stop the work; only a side that is not positive does, as the borders divide by both.
    const float r = h > 0.0f ? w / h : FLT_MAX;
    if (r >= 50.0f)
        LogErrorTo(gLogGui, "GuiImage::Stretch() This image has no height. Put it on a separate layer or set the "
                            "height manually.");
    if (r < 0.1f)
        LogErrorTo(gLogGui, "GuiImage::Stretch() This image has a wrong aspect.");
    if (!(w > 0.0f) || !(h > 0.0f))
        return;
    VertexInterface* vertices = geometry->GetVertices();
    if (vertices == nullptr)
        return;
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::READ_WRITE,
                                                        VertexDeclaration::USAGE_POSITION, 0, false);
    if (positions == nullptr)
        return;
    // The smaller count keeps the loops inside both the mesh and the position buffer.
    const int32_t count = std::min(vertices->GetVertexQuantity(), positions->GetQuantity());
    // Every layout deforms the picture as it was before the first one: a
    // second pass over moved vertices would move them again.
    if (mRestOf != geometry || mRestPositions.size() != static_cast<size_t>(count) * 2) {
        mRestOf = geometry;
        // Two floats per vertex, x at 2 * i and y at 2 * i + 1. Any further component of the
        // position is neither saved nor written.
        mRestPositions.assign(static_cast<size_t>(count) * 2, 0.0f);
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&mRestPositions[static_cast<size_t>(i) * 2], positions->GetElement(i), 2 * sizeof(float));
    }
    // The border rule works on the picture's own extent: a picture that is
    // not one unit square (a band a quarter as high as wide) keeps its shape.
    float low[2] = {FLT_MAX, FLT_MAX};
    float high[2] = {-FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < count; ++i)
        for (int32_t axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], mRestPositions[static_cast<size_t>(i) * 2 + axis]);
            high[axis] = std::max(high[axis], mRestPositions[static_cast<size_t>(i) * 2 + axis]);
        }
    // Turns the border size into a fraction of each side so that corners match on both axes. A
    // deform of 0.1 on a 0.5 by 0.2 image gives 0.2 and 0.5; a vertex at a quarter of both spans
    // then lies 0.25 * 0.2 * 0.5 = 0.025 across and 0.25 * 0.5 * 0.2 = 0.025 along the height.
    const float border[2] = {mDeform / w, mDeform / h};
    for (int32_t i = 0; i < count; ++i) {
        float p[2];
        for (int32_t axis = 0; axis < 2; ++axis) {
            const float rest = mRestPositions[static_cast<size_t>(i) * 2 + axis];
            const float span = high[axis] - low[axis];
            // The coordinate is normalised to the picture's extent, deformed and scaled back. An
            // axis without extent keeps its rest value, which avoids dividing by zero.
            p[axis] = span > 0.0f ? low[axis] + span * DeformCoordinate((rest - low[axis]) / span, border[axis])
                                  : rest;
        }
        std::memcpy(positions->GetElement(i), p, sizeof p);
    }
    vertices->ReleaseVertexAccess(positions);
    geometry->UpdateMS(false);
}

// Tells whether the picture can be drawn at any proportions. That holds without geometry or
// textures, and for a deformed picture that has vertices between its left and right edges to hold
// the borders.
bool GuiImage::TakesAnyShape() const
{
    auto* geometry = dynamic_cast<LockableGeometry*>(FindFirstLeaf(mPicture.Get()));
    if (geometry == nullptr)
        return true;
    bool textured = false;
    for (int32_t e = 0; e < geometry->GetEffects().GetQuantity(); ++e) {
        const LockableEffect* effect = geometry->GetEffects()[e].Get();
        for (int32_t t = 0; effect != nullptr && t < effect->GetTextureQuantity(); ++t)
            textured = textured || effect->GetTexture(t) != nullptr;
    }
    if (!textured)
        return true;
    VertexInterface* vertices = geometry->GetVertices();
    if (mStretch != STRETCH_DEFORM || vertices == nullptr)
        return false;
    // The positions before any deform: once deformed, the inner vertices of
    // a narrow frame may have moved onto its edges.
    std::vector<float> positions;
    if (mRestOf == geometry && !mRestPositions.empty()) {
        positions = mRestPositions;
    } else {
        VertexAccess* access =
            vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, false);
        if (access == nullptr)
            return false;
        const int32_t count = std::min(vertices->GetVertexQuantity(), access->GetQuantity());
        positions.resize(static_cast<size_t>(count) * 2);
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&positions[static_cast<size_t>(i) * 2], access->GetElement(i), 2 * sizeof(float));
        vertices->ReleaseVertexAccess(access);
    }
    float low = FLT_MAX;
    float high = -FLT_MAX;
    for (size_t i = 0; i < positions.size(); i += 2) {
        low = std::min(low, positions[i]);
        high = std::max(high, positions[i]);
    }
    // One percent of the width counts as edge. On a picture from 0 to 1 a vertex at 0.25 is an
    // inner one, while a plain quad has vertices only at 0 and 1 and yields false.
    const float margin = (high - low) * 0.01f;
    for (size_t i = 0; i < positions.size(); i += 2)
        if (positions[i] > low + margin && positions[i] < high - margin)
            return true;
    return false;
}

// Makes the first effect's coordinates show one cell of a texture grid, counted from 0 along the
// rows: index 6 with 4 columns is column 2, row 1. A negative quad changes all vertices, otherwise
// just the four of that quad. An index outside the grid is refused before anything is written.
bool GuiImage::SetTextureCell(int32_t index, int32_t columns, int32_t rows, int32_t quad)
{
    if (columns < 1 || rows < 1 || index < 0)
        return false;
    const int32_t column = index % columns;
    const int32_t row = index / columns;
    if (row >= rows)
        return false;
    LMesh* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(mPicture.Get()));
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    if (effect == nullptr)
        return false;
    // A small inset, measured in cells, keeps texture filtering from picking up the neighbouring
    // cell.
    const float epsilonU = 0.1f / static_cast<float>(columns);
    const float epsilonV = 0.1f / static_cast<float>(rows);
    for (int32_t channel : TextureChannels(effect)) {
        std::vector<Vector2f> uv = ReadTextureCoordinates(effect, channel);
        const int64_t total = static_cast<int64_t>(uv.size());
        int64_t first = 0;
        int64_t last = total;
        if (quad >= 0) {
            // Computed in 64 bits, so a large quad number cannot overflow; past the end the range
            // is empty and the channel is skipped.
            first = std::min<int64_t>(4 * static_cast<int64_t>(quad), total);
            last = std::min<int64_t>(first + 4, total);
        }
        if (first >= last)
            continue;
        // The mean separates the low side from the high side, so the vertex order does not matter
        // and the picture keeps its orientation, whichever cell it showed before.
        Vector2f mean(0.0f, 0.0f);
        for (int64_t i = first; i < last; ++i) {
            mean.x += uv[static_cast<size_t>(i)].x;
            mean.y += uv[static_cast<size_t>(i)].y;
        }
        mean.x /= static_cast<float>(last - first);
        mean.y /= static_cast<float>(last - first);
        for (int64_t i = first; i < last; ++i) {
            Vector2f& c = uv[static_cast<size_t>(i)];
            // For column 2 of 4 the inset is 0.025, so the low side becomes 2.025 / 4 = 0.50625
            // and the high side 2.975 / 4 = 0.74375.
            c.x = c.x < mean.x ? (static_cast<float>(column) + epsilonU) / static_cast<float>(columns)
                               : (static_cast<float>(column) + 1.0f - epsilonU) / static_cast<float>(columns);
            c.y = c.y < mean.y ? (static_cast<float>(row) + epsilonV) / static_cast<float>(rows)
                               : (static_cast<float>(row) + 1.0f - epsilonV) / static_cast<float>(rows);
        }
        WriteTextureCoordinates(effect, channel, uv);
    }
    return true;
}

} // namespace Ro3
